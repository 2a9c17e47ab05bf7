#pragma once
// A text file read line by line with the program's line rules, through a
// 128-byte buffer. Writing is settings/SettingsWriter.h's alone.

#include <memory>
#include <string>

#include "settings/FileSystem.h"

namespace marlune {

class TextFile {
public:
    explicit TextFile(FileSystem& fs) : fs_(fs) {}
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile() = default;  // lets go of the file without reporting

    bool IsOpen() const noexcept { return file_ != nullptr; }

    // Opens for reading, closing whatever was open.
    void Reset(const std::string& path);

    // End of the data: end of file, or a Ctrl-Z where a line would begin.
    bool Eof();
    // A line ends at LF or CR LF; a lone CR is dropped.
    std::string ReadLine();

    // Closes; 103 when nothing is open.
    void Close();
    // Closes without reporting anything.
    void Discard() noexcept { file_.reset(); }

private:
    bool FillBuffer();
    int PeekByte();

    FileSystem& fs_;
    std::unique_ptr<RawFile> file_;

    char buffer_[128];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool atEnd_ = false;
};

}  // namespace marlune
