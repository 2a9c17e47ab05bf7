#pragma once
// A text file variable: one file open for reading or for writing at a time,
// with the program's line rules. Writing goes through a 128-byte buffer.

#include <memory>
#include <string>

#include "settings/FileSystem.h"

namespace marlune {

class TextFile {
public:
    explicit TextFile(FileSystem& fs) : fs_(fs) {}
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile();  // abandons an unfinished write: the old file stays whole

    bool IsOpen() const noexcept { return file_ != nullptr || inPlace_ != nullptr; }

    void Reset(const std::string& path);
    // Opens for writing in place, closing whatever was open.
    void Rewrite(const std::string& path);
    // Opens for writing into a new file of our own beside path (beside the
    // end of its symbolic links) that Close renames into its place, so a
    // failure or a kill anywhere leaves the old file whole. Where the folder
    // takes no new file, the lines are held until Close and then written over
    // the old ones in one step. A file there that this user may not write is
    // refused first, as opening it for writing would be.
    void RewriteReplacing(const std::string& path);

    // End of the data: end of file, or a Ctrl-Z where a line would begin.
    bool Eof();
    // A line ends at LF or CR LF; a lone CR is dropped.
    std::string ReadLine();
    void WriteLine(const std::string& text);

    // Writes out the buffer and closes; 103 when nothing is open.
    void Close();
    // Closes without writing anything out; an unfinished replacing write is dropped.
    void Discard() noexcept { Abandon(); }

private:
    void Adopt(std::unique_ptr<RawFile> file, bool writing);
    bool FillBuffer();
    int PeekByte();
    void FlushBuffer();
    void Abandon() noexcept;

    FileSystem& fs_;
    std::unique_ptr<RawFile> file_;
    std::unique_ptr<InPlaceFile> inPlace_;  // set while an in-place write is under way
    std::string pending_;                   // what it will write
    bool writing_ = false;
    std::string target_;     // the file a replacing write ends in
    std::string temporary_;  // set while a replacing write is under way

    char buffer_[128];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool atEnd_ = false;
};

// The start of the name of every temporary file a replacing write of target
// creates; the platform adds a suffix of its own.
std::string TemporaryPrefixFor(const std::string& target);
// The start of the names that earlier runs may have left beside target,
// including the single fixed name older versions used.
std::string LeftTemporaryPrefixFor(const std::string& target);

}  // namespace marlune
