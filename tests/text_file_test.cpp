#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "settings/FileSystem_posix.h"
#include "settings/TextFile.h"
#include "tests/support/Errors.h"
#include "tests/support/TempDir.h"

namespace marlune::testing {
namespace {

class TextFileTest : public ::testing::Test {
protected:
    std::vector<std::string> ReadAll(const std::string& bytes)
    {
        WriteBytes(path, bytes);
        TextFile file(fs);
        file.Reset(path);
        std::vector<std::string> lines;
        while (!file.Eof()) {
            lines.push_back(file.ReadLine());
            if (lines.size() > 1000)
                break;
        }
        file.Close();
        return lines;
    }

    TempDir dir;
    PosixFileSystem fs;
    std::string path = dir / "file.txt";
};

struct LinesCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

class LineRules : public TextFileTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(LineRules, Split) { EXPECT_EQ(ReadAll(GetParam().bytes), GetParam().lines); }

// A CR at the last byte of one 128-byte buffer and its LF at the first of the next.
const std::string kCrAtBufferEdge = std::string(127, 'a') + "\r\nb";

INSTANTIATE_TEST_SUITE_P(
    Files, LineRules,
    ::testing::Values(LinesCase{"Empty", "", {}}, LinesCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                      LinesCase{"Lf", "a\nb\n", {"a", "b"}}, LinesCase{"NoLastEnd", "a\r\nb", {"a", "b"}},
                      LinesCase{"LoneCrDropped", "a\rb\rc", {"abc"}}, LinesCase{"CrCrLf", "a\r\r\nb", {"a", "b"}},
                      LinesCase{"LfCr", "a\n\rb", {"a", "b"}}, LinesCase{"EmptyLines", "\r\n\n\r\n", {"", "", ""}},
                      LinesCase{"OnlyCr", "\r", {""}}, LinesCase{"CtrlZAtStart", "\x1A" "abc", {}},
                      LinesCase{"CtrlZAfterLine", "a\r\n\x1A\r\nb", {"a"}},
                      LinesCase{"CtrlZInLine", "a\x1A" "b\r\nc", {"a\x1A" "b", "c"}},
                      LinesCase{"HighBytes", "\xD1\xE2\xEE\r\n\xFF", {"\xD1\xE2\xEE", "\xFF"}},
                      LinesCase{"NulKept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
                      LinesCase{"CrAtBufferEdge", kCrAtBufferEdge, {std::string(127, 'a'), "b"}},
                      LinesCase{"LongLine", std::string(1000, 'z') + "\n", {std::string(1000, 'z')}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextFileTest, WritesEachLineWithCrLfThroughA128ByteBuffer)
{
    TextFile file(fs);
    file.Rewrite(path);
    file.WriteLine("abc");
    // Still in the buffer: nothing has reached the file yet.
    EXPECT_EQ(ReadBytes(path), "");
    file.WriteLine(std::string(200, 'q'));
    EXPECT_GE(ReadBytes(path).size(), 128u);
    file.Close();
    EXPECT_EQ(ReadBytes(path), "abc\r\n" + std::string(200, 'q') + "\r\n");
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(TextFileTest, RewriteEmptiesAnExistingFile)
{
    WriteBytes(path, "old old old\r\n");
    TextFile file(fs);
    file.Rewrite(path);
    file.Close();
    EXPECT_EQ(ReadBytes(path), "");
}

TEST_F(TextFileTest, ReplacingWriteKeepsTheOldFileUntilClose)
{
    WriteBytes(path, "old\r\n");
    TextFile file(fs);
    file.RewriteReplacing(path);
    file.WriteLine(std::string(300, 'n'));
    EXPECT_EQ(ReadBytes(path), "old\r\n");
    EXPECT_TRUE(Exists(TemporaryPathFor(path)));
    file.Close();
    EXPECT_EQ(ReadBytes(path), std::string(300, 'n') + "\r\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"file.txt"});
}

TEST_F(TextFileTest, UnfinishedReplacingWriteIsDroppedWhole)
{
    WriteBytes(path, "old\r\n");
    {
        TextFile file(fs);
        file.RewriteReplacing(path);
        file.WriteLine(std::string(300, 'n'));
    }
    EXPECT_EQ(ReadBytes(path), "old\r\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"file.txt"});

    TextFile file(fs);
    file.RewriteReplacing(path);
    file.WriteLine("new");
    file.Discard();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadBytes(path), "old\r\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"file.txt"});
}

TEST_F(TextFileTest, ReplacingWriteCreatesAMissingFile)
{
    TextFile file(fs);
    file.RewriteReplacing(path);
    file.WriteLine("x");
    file.Close();
    EXPECT_EQ(ReadBytes(path), "x\r\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"file.txt"});
}

TEST_F(TextFileTest, OpeningForWritingClosesTheReadFirst)
{
    WriteBytes(path, "a\r\n");
    TextFile file(fs);
    file.Reset(path);
    EXPECT_EQ(file.ReadLine(), "a");
    file.Rewrite(path);  // our own read must not lock ourselves out
    file.WriteLine("b");
    file.Close();
    EXPECT_EQ(ReadBytes(path), "b\r\n");
}

TEST_F(TextFileTest, ErrorsCarryTheSystemCodeAndItsMessage)
{
    TextFile file(fs);
    ExpectInOutError([&] { file.Reset(dir / "missing.txt"); }, 2, "File not found");
    EXPECT_FALSE(file.IsOpen());
    ExpectInOutError([&] { file.Reset(dir / "missing/x.txt"); }, 2, "File not found");
    ExpectInOutError([&] { file.Reset(dir.path()); }, 5, "File access denied");
    ExpectInOutError([&] { file.Rewrite(dir.path()); }, 5, "File access denied");
    ExpectInOutError([&] { file.Close(); }, 103, "I/O error 103");
    WriteBytes(path, "x");
    ExpectInOutError([&] { file.Reset(path + "/below"); }, 3, "Invalid filename");
}

TEST_F(TextFileTest, CloseTwiceAndUseWhenClosedAre103)
{
    WriteBytes(path, "a\r\n");
    TextFile file(fs);
    file.Reset(path);
    file.Close();
    ExpectInOutError([&] { file.Close(); }, 103, "I/O error 103");
    EXPECT_THROW(file.ReadLine(), InOutError);
    EXPECT_THROW(file.Eof(), InOutError);
    EXPECT_THROW(file.WriteLine("x"), InOutError);
}

TEST_F(TextFileTest, WrongDirectionIsAnError)
{
    WriteBytes(path, "a\r\n");
    TextFile file(fs);
    file.Reset(path);
    EXPECT_THROW(file.WriteLine("x"), InOutError);
    file.Close();
    file.Rewrite(path);
    EXPECT_THROW(file.ReadLine(), InOutError);
    file.Close();
}

TEST_F(TextFileTest, FileHeldByAWriterCannotBeReadOrEmptied)
{
    WriteBytes(path, "keep\r\n");
    ForeignLock other(path, /*exclusive=*/true);
    TextFile file(fs);
    ExpectInOutError([&] { file.Reset(path); }, 32, "I/O error 32");
    ExpectInOutError([&] { file.Rewrite(path); }, 32, "I/O error 32");
    EXPECT_EQ(ReadBytes(path), "keep\r\n");
}

TEST_F(TextFileTest, FileHeldByAReaderCanBeReadButNotEmptied)
{
    WriteBytes(path, "keep\r\n");
    ForeignLock other(path, /*exclusive=*/false);
    TextFile file(fs);
    file.Reset(path);
    EXPECT_EQ(file.ReadLine(), "keep");
    file.Close();
    ExpectInOutError([&] { file.Rewrite(path); }, 32, "I/O error 32");
    EXPECT_EQ(ReadBytes(path), "keep\r\n");
}

TEST_F(TextFileTest, WhileWeReadOthersCanReadButNotWrite)
{
    WriteBytes(path, "keep\r\n");
    TextFile file(fs);
    file.Reset(path);
    EXPECT_FALSE(CanLockExclusively(path));
    {
        ForeignLock reader(path, /*exclusive=*/false);
    }
    file.Close();
    EXPECT_TRUE(CanLockExclusively(path));
}

TEST(TemporaryPathTest, BesideTheFile)
{
    const std::string temp = TemporaryPathFor("/a/b/Marlune.log");
    EXPECT_NE(temp, "/a/b/Marlune.log");
    EXPECT_EQ(temp.rfind("/a/b/", 0), 0u);
    EXPECT_EQ(temp.find('/', 5), std::string::npos);
}

struct MessageCase {
    int code;
    std::string message;
};

class InOutMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(InOutMessages, ByCode)
{
    EXPECT_EQ(InOutErrorMessage(GetParam().code), GetParam().message);
    const InOutError e(GetParam().code);
    EXPECT_EQ(std::string(e.what()), GetParam().message);
    EXPECT_EQ(e.ErrorCode(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Codes, InOutMessages,
                         ::testing::Values(MessageCase{2, "File not found"}, MessageCase{3, "Invalid filename"},
                                           MessageCase{4, "Too many open files"}, MessageCase{5, "File access denied"},
                                           MessageCase{100, "Read beyond end of file"}, MessageCase{101, "Disk full"},
                                           MessageCase{106, "Invalid numeric input"},
                                           MessageCase{103, "I/O error 103"}, MessageCase{32, "I/O error 32"},
                                           MessageCase{0, "I/O error 0"}, MessageCase{-1, "I/O error -1"},
                                           MessageCase{2147483647, "I/O error 2147483647"}));

struct ErrnoCase {
    int err;
    int code;
};

class PosixCodes : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(PosixCodes, Mapped) { EXPECT_EQ(PosixErrorCode(GetParam().err), GetParam().code); }

INSTANTIATE_TEST_SUITE_P(Errno, PosixCodes,
                         ::testing::Values(ErrnoCase{ENOENT, 2}, ErrnoCase{ENOTDIR, 3}, ErrnoCase{ENAMETOOLONG, 3},
                                           ErrnoCase{EMFILE, 4}, ErrnoCase{ENFILE, 4}, ErrnoCase{EACCES, 5},
                                           ErrnoCase{EPERM, 5}, ErrnoCase{EISDIR, 5}, ErrnoCase{EROFS, 5},
                                           ErrnoCase{EWOULDBLOCK, 32}, ErrnoCase{ENOSPC, 101},
                                           ErrnoCase{EDQUOT, 101}, ErrnoCase{EXDEV, EXDEV}));

}  // namespace
}  // namespace marlune::testing
