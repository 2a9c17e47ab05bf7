/*
 * Reads a text file through a small buffer. Eof and ReadLine take each byte from PeekByte, which
 * calls FillBuffer once the buffer is used up. Reset must come first: without an open file both
 * throw.
 */
#include "settings/TextFile.h"

#include "base/Exceptions.h"

namespace marlune {

void TextFile::Reset(const std::string& path)
{
    file_.reset();
    file_ = fs_.OpenRead(path);
    pos_ = len_ = 0;
    atEnd_ = false;
}

bool TextFile::FillBuffer()
{
    // A read that gave nothing is final: no further read is tried until Reset.
    if (atEnd_)
        return false;
    len_ = file_->Read(buffer_, sizeof buffer_);
    pos_ = 0;
    atEnd_ = len_ == 0;
    return !atEnd_;
}

int TextFile::PeekByte()
{
    if (pos_ == len_ && !FillBuffer())
        return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
}

bool TextFile::Eof()
{
    if (!file_)
        throw InOutError(kFileNotOpen);
    const int c = PeekByte();
    return c == -1 || c == 26;
}

std::string TextFile::ReadLine()
{
    if (!file_)
        throw InOutError(kFileNotOpen);
    std::string line;
    for (;;) {
        const int c = PeekByte();
        if (c == -1)
            return line;
        ++pos_;
        if (c == '\n')
            return line;
        if (c == '\r') {
            // Peeking may refill the buffer, so a CR LF split between two reads still ends one
            // line.
            if (PeekByte() == '\n') {
                ++pos_;
                return line;
            }
            continue;  // a CR on its own is dropped
        }
        line.push_back(static_cast<char>(c));
    }
}

void TextFile::Close()
{
    if (!file_)
        throw InOutError(kFileNotOpen);
    // Moved out first, so that IsOpen is false even when the close throws.
    auto file = std::move(file_);
    file->Close();
}

}  // namespace marlune
