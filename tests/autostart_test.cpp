/*
 * Checks the autostart entry in two halves: first the pure text functions, which quote a path,
 * build the entry and read its switches, then RunAutostartCommand on a real disk. Each disk test
 * makes a TempDir and hands it, or a path below it, to the command as the configuration folder, so
 * the entry under test is autostart/marlune.desktop inside it. Outcomes are judged by the exit
 * code, the text in out and err, and what lies on the disk afterwards.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/Autostart.h"
#include "app/AutostartFile_posix.h"
#include "support/TempDir.h"

namespace marlune {
namespace {

using testing::Exists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

TEST(AutostartTest, ExecArgumentQuotesAndEscapesAsTheDesktopEntryRulesSay)
{
    struct Case {
        const char* path;
        const char* exec;
    };
    // Two layers of escaping meet here: one inside the double quotes, one for the entry's string
    // values. So a dollar sign ends up behind two backslashes, and a single backslash becomes
    // four. A percent sign is doubled but brings no quotes with it, a space or an apostrophe only
    // brings quotes, and the empty path becomes an empty pair of quotes.
    const Case cases[] = {
        {"/usr/bin/marlune", "/usr/bin/marlune"},
        {"/opt/My Apps/marlune", "\"/opt/My Apps/marlune\""},
        {"/opt/100%/marlune", "/opt/100%%/marlune"},
        {"/opt/a$b/marlune", "\"/opt/a\\\\$b/marlune\""},
        {"/opt/\"q\"/m", "\"/opt/\\\\\"q\\\\\"/m\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/tick`/m", "\"/opt/tick\\\\`/m\""},
        {"/opt/it's/m", "\"/opt/it's/m\""},
        {"/home/\xd0\xb8/marlune", "/home/\xd0\xb8/marlune"},
        {"", "\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExecArgument(c.path), c.exec) << c.path;
}

TEST(AutostartTest, EntryStartsTheProgramAndRefusesAPathWithAControlCharacter)
{
    const auto text = AutostartEntryText("/opt/My Apps/marlune");
    // Asserted, not just expected, because the lines below dereference the result.
    ASSERT_TRUE(text);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(text->rfind("[Desktop Entry]\nType=Application\n", 0), 0u) << *text;
    EXPECT_NE(text->find("\nExec=\"/opt/My Apps/marlune\"\n"), std::string::npos) << *text;
    // TryExec takes the bare path: a space needs no quotes here, and the next check shows a
    // backslash only doubled, where Exec has four.
    EXPECT_NE(text->find("\nTryExec=/opt/My Apps/marlune\n"), std::string::npos) << *text;
    EXPECT_NE(AutostartEntryText("/opt/back\\slash")->find("\nTryExec=/opt/back\\\\slash\n"), std::string::npos);
    EXPECT_NE(text->find("\nName=Marlune\n"), std::string::npos);
    EXPECT_TRUE(AutostartEntryEnabled(*text));
    // A line break in the path would end the Exec line and begin another one, so no text is given
    // at all.
    EXPECT_FALSE(AutostartEntryText("/opt/line\nbreak/marlune"));
    EXPECT_FALSE(AutostartEntryText("/opt/tab\t/marlune"));
}

TEST(AutostartTest, EnabledUnlessHiddenOrSwitchedOffInTheEntryGroup)
{
    struct Case {
        const char* text;
        bool on;
    };
    // On is the default: even an empty text counts as on, and only a switch inside the entry's own
    // group turns it off. Spaces around the equals sign and a CR before the line end must not hide
    // that switch.
    const Case cases[] = {
        {"[Desktop Entry]\nExec=marlune\n", true},
        {"", true},
        {"[Desktop Entry]\nHidden=true\n", false},
        {"[Desktop Entry]\r\nHidden = true\r\n", false},
        {"[Desktop Entry]\nHidden=false\n", true},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
        // Keys of another group are not the entry's.
        {"[Desktop Entry]\nExec=marlune\n[Desktop Action x]\nHidden=true\n", true},
        {"# Hidden=true\n[Desktop Entry]\nExec=marlune\n", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutostartEntryEnabled(c.text), c.on) << c.text;
}

TEST(AutostartTest, OnWritesTheEntryCreatingItsFoldersOffRemovesItTheQueryFollows)
{
    TempDir dir;
    // Neither missing nor config exists yet, so On has to create three levels of folders,
    // autostart included.
    const std::string home = dir / "missing/config";
    const std::string entry = home + "/autostart/marlune.desktop";
    EXPECT_EQ(RunAutostartCommand(AutostartRequest::Query, home, "/usr/bin/marlune").out, "off\n");

    const CommandOutcome on = RunAutostartCommand(AutostartRequest::On, home, "/usr/bin/marlune");
    EXPECT_EQ(on.exitCode, 0) << on.err;
    EXPECT_EQ(on.out, "marlune starts at login from now on: wrote " + entry + "\n");
    EXPECT_TRUE(on.err.empty());
    ASSERT_TRUE(Exists(entry));
    EXPECT_EQ(ReadBytes(entry), *AutostartEntryText("/usr/bin/marlune"));
    struct stat st {};
    ASSERT_EQ(::stat((home + "/autostart").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving just the permissions:
    // the new folder is its owner's alone, the entry is readable by all.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(entry.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // The empty program path shows that the query goes by the entry alone, not by which program
    // asks.
    EXPECT_EQ(RunAutostartCommand(AutostartRequest::Query, home, "").out, "on\n");
    // Once more replaces the entry, and leaves nothing beside it.
    EXPECT_EQ(RunAutostartCommand(AutostartRequest::On, home, "/opt/marlune").exitCode, 0);
    EXPECT_NE(ReadBytes(entry).find("Exec=/opt/marlune\n"), std::string::npos);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(home + "/autostart"))
        names.push_back(e.path().filename().string());
    // Comparing the whole listing also catches a temporary file left over from either write.
    EXPECT_EQ(names, std::vector<std::string>{"marlune.desktop"});

    // A desktop's own switch in the entry counts.
    WriteBytes(entry, "[Desktop Entry]\nExec=marlune\nHidden=true\n");
    EXPECT_EQ(RunAutostartCommand(AutostartRequest::Query, home, "").out, "off\n");

    // The entry is switched off but still there, so Off has a file to remove and says so.
    EXPECT_EQ(RunAutostartCommand(AutostartRequest::Off, home, "").out,
              "marlune no longer starts at login: removed " + entry + "\n");
    EXPECT_FALSE(Exists(entry));
    // Off when already off is no failure.
    const CommandOutcome again = RunAutostartCommand(AutostartRequest::Off, home, "");
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "marlune does not start at login: there is no " + entry + "\n");
    EXPECT_EQ(RunAutostartCommand(AutostartRequest::Query, home, "").out, "off\n");
}

TEST(AutostartTest, AFileWhereTheFolderShouldBeFailsWithItsPath)
{
    TempDir dir;
    // With a plain file under the folder's name, the folder can be neither created nor entered.
    WriteBytes(dir / "autostart", "not a folder");
    const CommandOutcome on = RunAutostartCommand(AutostartRequest::On, dir.path(), "/usr/bin/marlune");
    EXPECT_EQ(on.exitCode, 1);
    EXPECT_NE(on.err.find(dir / "autostart"), std::string::npos) << on.err;
    EXPECT_EQ(on.err.rfind("marlune: cannot ", 0), 0u) << on.err;
    // The query still gives a plain answer here: where no entry can exist, autostart is off.
    EXPECT_EQ(RunAutostartCommand(AutostartRequest::Query, dir.path(), "").out, "off\n");
}

TEST(AutostartTest, AFolderOthersMayWriteTakesNoEntryAndLosesNone)
{
    TempDir dir;
    const std::string folder = dir / "autostart";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The umask may take bits from the mode given to mkdir, so the wide mode is set by a chmod of
    // its own.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const std::string expected = "marlune: not using " + folder + ": it is writable by others\n";
    const CommandOutcome on = RunAutostartCommand(AutostartRequest::On, dir.path(), "/usr/bin/marlune");
    EXPECT_EQ(on.exitCode, 1);
    EXPECT_EQ(on.err, expected);
    // The refusal has to come before anything is created, not after.
    EXPECT_FALSE(Exists(folder + "/marlune.desktop"));

    // Whatever lies there stays: someone else may have put it.
    WriteBytes(folder + "/marlune.desktop", *AutostartEntryText("/usr/bin/marlune"));
    const CommandOutcome off = RunAutostartCommand(AutostartRequest::Off, dir.path(), "");
    EXPECT_EQ(off.exitCode, 1);
    EXPECT_EQ(off.err, expected);
    EXPECT_TRUE(Exists(folder + "/marlune.desktop"));
    ::chmod(folder.c_str(), 0700);
}

TEST(AutostartTest, APipeInTheEntrysPlaceIsNotWaitedForNorReplaced)
{
    TempDir dir;
    const std::string entry = dir / "autostart/marlune.desktop";
    ASSERT_EQ(::mkdir((dir / "autostart").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0);
    // Opening a pipe for reading can block until a writer comes, so the query runs on its own
    // thread and gets two seconds.
    auto query = std::async(std::launch::async,
                            [&] { return RunAutostartCommand(AutostartRequest::Query, dir.path(), "").out; });
    if (query.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
        ::close(::open(entry.c_str(), O_WRONLY | O_NONBLOCK));  // lets the waiting query go
        // Records the failure but lets the test go on, so that the released query is still
        // collected below.
        ADD_FAILURE() << "the query waited for a writer on the pipe";
    }
    EXPECT_EQ(query.get(), "off\n");
    EXPECT_EQ(RunAutostartCommand(AutostartRequest::On, dir.path(), "/usr/bin/marlune").exitCode, 1);
    struct stat st {};
    // lstat looks at the name itself, so a regular file renamed over the pipe would show up here.
    ASSERT_EQ(::lstat(entry.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace marlune
