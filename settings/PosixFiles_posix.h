#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "base/FileDescriptor_posix.h"
#include "settings/FileSystem.h"

// The open files the POSIX file system hands out. Internal to
// settings/FileSystem_posix.cpp.
namespace marlune::posix_files {

// A file read or written from start to end, retrying what a signal broke off.
class PosixFile final : public RawFile {
public:
    explicit PosixFile(FileDescriptor fd) : fd_(std::move(fd)) {}

    std::size_t Read(char* buffer, std::size_t size) override;
    void Write(const char* data, std::size_t size) override;
    void Flush() override;
    void Close() override;

private:
    FileDescriptor fd_;
};

// The settings file written over where it lies, for a folder that takes no
// new file.
class PosixInPlaceFile final : public InPlaceFile {
public:
    explicit PosixInPlaceFile(FileDescriptor fd) : fd_(std::move(fd)) {}

    void Overwrite(const std::string& bytes) override;

private:
    FileDescriptor fd_;
};

}  // namespace marlune::posix_files
