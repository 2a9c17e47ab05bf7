#include "settings/TextFile.h"

#include <algorithm>

#include "base/Exceptions.h"

namespace marlune {

std::string TemporaryPathFor(const std::string& path) { return path + ".new"; }

TextFile::~TextFile() { Abandon(); }

void TextFile::Abandon() noexcept
{
    file_.reset();
    if (!temporary_.empty())
        fs_.Remove(temporary_);
    temporary_.clear();
    writing_ = false;
}

void TextFile::Adopt(std::unique_ptr<RawFile> file, bool writing)
{
    file_ = std::move(file);
    writing_ = writing;
    pos_ = len_ = 0;
    atEnd_ = false;
}

void TextFile::Reset(const std::string& path)
{
    Abandon();
    Adopt(fs_.OpenRead(path), false);
}

void TextFile::Rewrite(const std::string& path)
{
    Abandon();
    Adopt(fs_.OpenWrite(path), true);
}

void TextFile::RewriteReplacing(const std::string& path)
{
    Abandon();
    // Moving a new file into place would pass over whatever protects the
    // old one, so the old one must first agree to be written.
    fs_.CheckMayWrite(path);
    const std::string temporary = TemporaryPathFor(path);
    std::unique_ptr<RawFile> file;
    try {
        file = fs_.OpenWrite(temporary);
    } catch (const InOutError&) {
        Rewrite(path);
        return;
    }
    Adopt(std::move(file), true);
    temporary_ = temporary;
    target_ = path;
}

bool TextFile::FillBuffer()
{
    if (atEnd_)
        return false;
    len_ = file_->Read(buffer_, sizeof buffer_);
    pos_ = 0;
    if (len_ == 0)
        atEnd_ = true;
    return len_ != 0;
}

int TextFile::PeekByte()
{
    if (pos_ == len_ && !FillBuffer())
        return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
}

bool TextFile::Eof()
{
    if (!file_ || writing_)
        throw InOutError(kFileNotOpen);
    const int c = PeekByte();
    return c == -1 || c == 26;
}

std::string TextFile::ReadLine()
{
    if (!file_ || writing_)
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
            if (PeekByte() == '\n') {
                ++pos_;
                return line;
            }
            continue;  // a CR on its own is dropped
        }
        line.push_back(static_cast<char>(c));
    }
}

void TextFile::FlushBuffer()
{
    if (len_ > 0)
        file_->Write(buffer_, len_);
    len_ = 0;
}

void TextFile::WriteLine(const std::string& text)
{
    if (!file_ || !writing_)
        throw InOutError(kFileNotOpen);
    auto put = [this](const char* data, std::size_t size) {
        while (size > 0) {
            if (len_ == sizeof buffer_)
                FlushBuffer();
            const std::size_t n = std::min(size, sizeof buffer_ - len_);
            std::copy(data, data + n, buffer_ + len_);
            len_ += n;
            data += n;
            size -= n;
        }
    };
    put(text.data(), text.size());
    put("\r\n", 2);
}

void TextFile::Close()
{
    if (!file_)
        throw InOutError(kFileNotOpen);
    if (!writing_) {
        auto file = std::move(file_);
        file->Close();
        return;
    }
    try {
        FlushBuffer();
        if (!temporary_.empty())
            file_->Flush();
        file_->Close();
        file_.reset();
        if (!temporary_.empty()) {
            fs_.Replace(temporary_, target_);
            temporary_.clear();
        }
        writing_ = false;
    } catch (...) {
        Abandon();
        throw;
    }
}

}  // namespace marlune
