/*
 * Reads real files from a fresh temporary directory to check how bytes are cut into lines, which
 * numeric code a failed open, read or close carries, and how the reader's lock meets one held
 * elsewhere. The line cases share one helper that writes the bytes, opens the file, reads to the
 * end and closes it. The later tests touch no file: they check the names built for temporary
 * files, then two tables, one from code to message and one from errno to code.
 */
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
            // A reader whose Eof never turned true would loop here forever; the cap ends it after
            // 1001 lines, and the comparison then fails instead.
            if (lines.size() > 1000)
                break;
        }
        file.Close();
        return lines;
    }

    TempDir dir;
    PosixFileSystem fs;
    // Built from dir, so dir must stay declared above it: members are initialised in declaration
    // order.
    std::string path = dir / "file.txt";
};

struct LinesCase {
    // Becomes the last part of the test's name, so it has to be unique in the list and hold only
    // letters, digits or underscores.
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

class LineRules : public TextFileTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(LineRules, Split) { EXPECT_EQ(ReadAll(GetParam().bytes), GetParam().lines); }

// A CR at the last byte of one 128-byte buffer and its LF at the first of the next.
const std::string kCrAtBufferEdge = std::string(127, 'a') + "\r\nb";

// A CR is dropped wherever it stands, so "a\rb\rc" is the one line "abc", yet a lone CR still
// counts as one empty line. Ctrl-Z ends the text only at the start of a line; after "a" it is
// ordinary data. Its literals are split because a hex escape would swallow the a, b or c after it
// as further digits. NulKept passes its length of 4, as the literal alone would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Files, LineRules,
    ::testing::Values(LinesCase{"Empty", "", {}}, LinesCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                      LinesCase{"Lf", "a\nb\n", {"a", "b"}}, LinesCase{"NoLastEnd", "a\r\nb", {"a", "b"}},
                      LinesCase{"LoneCrDropped", "a\rb\rc", {"abc"}}, LinesCase{"CrCrLf", "a\r\r\nb", {"a", "b"}},
                      LinesCase{"LfCr", "a\n\rb", {"a", "b"}}, LinesCase{"EmptyLines", "\r\n\n\r\n", {"", "", ""}},
                      LinesCase{"OnlyCr", "\r", {""}},
                      LinesCase{"CtrlZAtStart",
                                "\x1A"
                                "abc",
                                {}},
                      LinesCase{"CtrlZAfterLine", "a\r\n\x1A\r\nb", {"a"}},
                      LinesCase{"CtrlZInLine",
                                "a\x1A"
                                "b\r\nc",
                                {"a\x1A"
                                 "b",
                                 "c"}},
                      LinesCase{"HighBytes", "\xD1\xE2\xEE\r\n\xFF", {"\xD1\xE2\xEE", "\xFF"}},
                      LinesCase{"NulKept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
                      LinesCase{"CrAtBufferEdge", kCrAtBufferEdge, {std::string(127, 'a'), "b"}},
                      LinesCase{"LongLine", std::string(1000, 'z') + "\n", {std::string(1000, 'z')}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextFileTest, ErrorsCarryTheSystemCodeAndItsMessage)
{
    // One object goes through all the failures: a failed Reset must leave it closed, which is why
    // the Close further down gives 103.
    TextFile file(fs);
    ExpectInOutError([&] { file.Reset(dir / "missing.txt"); }, 2, "File not found");
    EXPECT_FALSE(file.IsOpen());
    ExpectInOutError([&] { file.Reset(dir / "missing/x.txt"); }, 2, "File not found");
    ExpectInOutError([&] { file.Reset(dir.path()); }, 5, "File access denied");
    ExpectInOutError([&] { file.Close(); }, 103, "I/O error 103");
    // The file has to exist by now: a path running through a regular file gives 3, while one
    // through a missing directory gave 2 above.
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
    // On a closed file even Eof throws rather than answering true, so a read loop cannot mistake
    // it for an empty file.
    EXPECT_THROW(file.ReadLine(), InOutError);
    EXPECT_THROW(file.Eof(), InOutError);
}

TEST_F(TextFileTest, FileHeldByAWriterCannotBeReadButOneHeldByAReaderCan)
{
    WriteBytes(path, "keep\r\n");
    TextFile file(fs);
    {
        // flock ties a lock to the open file description, not to the process, so this one
        // conflicts with the reader's just as another program's would. It must be released before
        // the shared lock below is taken, hence the inner block.
        ForeignLock other(path, /*exclusive=*/true);
        ExpectInOutError([&] { file.Reset(path); }, 32, "I/O error 32");
    }
    ForeignLock other(path, /*exclusive=*/false);
    file.Reset(path);
    EXPECT_EQ(file.ReadLine(), "keep");
    file.Close();
}

TEST_F(TextFileTest, WhileWeReadOthersCanReadButNotWrite)
{
    WriteBytes(path, "keep\r\n");
    TextFile file(fs);
    file.Reset(path);
    EXPECT_FALSE(CanLockExclusively(path));
    {
        // Taken and dropped while the file is still open; left in place it would make the last
        // exclusive check fail.
        ForeignLock reader(path, /*exclusive=*/false);
    }
    file.Close();
    EXPECT_TRUE(CanLockExclusively(path));
}

TEST(TemporaryNameTest, SuffixIsEightLettersOrDigits)
{
    // Each byte is taken modulo 62: 0 to 25 give a to z, 26 to 51 A to Z, 52 to 61 the digits. 62
    // is back at a, and 255 - 4 * 62 = 7 gives h.
    EXPECT_EQ(TemporarySuffix({0, 25, 26, 51, 52, 61, 62, 255}), "azAZ09ah");  // 255 wraps round to the eighth letter
}

TEST(TemporaryNameTest, BesideTheFileAndFoundAgainWithTheOldFixedName)
{
    const std::string prefix = TemporaryPrefixFor("/a/b/Marlune.log");
    EXPECT_NE(prefix, "/a/b/Marlune.log");
    EXPECT_EQ(prefix.rfind("/a/b/Marlune.log", 0), 0u);
    // The last slash of "/a/b/" is at index 4, so finding none from 5 on means the temporary file
    // lies in the same directory.
    EXPECT_EQ(prefix.find('/', 5), std::string::npos);
    const std::string left = LeftTemporaryPrefixFor("/a/b/Marlune.log");
    // The old fixed name begins every new one, so a single search by it finds leftovers of both
    // kinds.
    EXPECT_EQ(prefix.rfind(left, 0), 0u);
    EXPECT_EQ(left, "/a/b/Marlune.log.new");  // what older versions wrote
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

// Codes without a text of their own fall back to "I/O error" and the number, also for zero, a
// negative code and the largest int.
INSTANTIATE_TEST_SUITE_P(Codes, InOutMessages,
                         ::testing::Values(MessageCase{2, "File not found"}, MessageCase{3, "Invalid filename"},
                                           MessageCase{4, "Too many open files"}, MessageCase{5, "File access denied"},
                                           MessageCase{100, "Read beyond end of file"}, MessageCase{101, "Disk full"},
                                           MessageCase{106, "Invalid numeric input"}, MessageCase{103, "I/O error 103"},
                                           MessageCase{32, "I/O error 32"}, MessageCase{0, "I/O error 0"},
                                           MessageCase{-1, "I/O error -1"},
                                           MessageCase{2147483647, "I/O error 2147483647"}));

struct ErrnoCase {
    int err;
    int code;
};

class PosixCodes : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(PosixCodes, Mapped) { EXPECT_EQ(PosixErrorCode(GetParam().err), GetParam().code); }

// EWOULDBLOCK is what a refused non-blocking flock reports, hence the 32 in the lock test. EXDEV
// stands for an errno without a counterpart: its number passes through unchanged.
INSTANTIATE_TEST_SUITE_P(Errno, PosixCodes,
                         ::testing::Values(ErrnoCase{ENOENT, 2}, ErrnoCase{ENOTDIR, 3}, ErrnoCase{ENAMETOOLONG, 3},
                                           ErrnoCase{EMFILE, 4}, ErrnoCase{ENFILE, 4}, ErrnoCase{EACCES, 5},
                                           ErrnoCase{EPERM, 5}, ErrnoCase{EISDIR, 5}, ErrnoCase{EROFS, 5},
                                           ErrnoCase{EWOULDBLOCK, 32}, ErrnoCase{ENOSPC, 101}, ErrnoCase{EDQUOT, 101},
                                           ErrnoCase{EXDEV, EXDEV}));

}  // namespace
}  // namespace marlune::testing
