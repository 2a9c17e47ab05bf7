/*
 * Checks how the drive list is filled and how drive space is measured. ScanDrives runs against a
 * FakeVolumes that answers from set or scripted values and records the queries, so the tests can
 * pin both the resulting rows and the order of the questions. DriveNumber goes through a table of
 * texts that it must match exactly. DriveSize and DriveFree are checked on the fake and then,
 * through StatvfsSpaceQuery, on real file systems, with -1 as the answer for a drive that cannot
 * be measured.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "app/ListModel.h"
#include "disk/DriveTable.h"
#include "disk/ScanDrives.h"
#include "disk/SpaceQuery.h"
#include "disk/SpaceQuery_posix.h"
#include "tests/support/Fakes.h"
#include "tests/support/TempDir.h"

namespace marlune::testing {
namespace {

// Copies the rows out by index, so one comparison covers their number, order and text.
std::vector<std::string> Entries(const ComboList& list)
{
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < list.Count(); ++i)
        out.push_back(list.Item(i));
    return out;
}

class ScanDrivesTest : public ::testing::Test {
protected:
    // Built from the drive row of the list table, the model already holds "C:" before a scan;
    // ScanDrives only appends to it.
    ListModel disk{Row(ListId::Drive)};
    FakeVolumes volumes;
};

TEST_F(ScanDrivesTest, EveryDrivePresentIsOfferedInTableOrderWithTwelveQueries)
{
    for (DriveNumberT d = 3; d <= 9; ++d)
        volumes.Set(d, 100 * kGiB, d * kGiB);
    ScanDrives(disk, volumes);
    EXPECT_EQ(Entries(disk), (std::vector<std::string>{"C:", "D:", "E:", "F:", "G:", "H:", "I:"}));
    // Size then free for each of D: to I:; C: is the fixed first entry and is not asked.
    EXPECT_EQ(volumes.Calls(), (std::vector<DriveNumberT>{4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9}));
    // Filling the list selects nothing; -1 means no current item.
    EXPECT_EQ(disk.ItemIndex(), -1);
}

TEST_F(ScanDrivesTest, OnlyCAndFLeaveNoGap)
{
    volumes.Set(3, 50 * kGiB, kGiB);
    // A free value of 1, the smallest above zero, is enough for F: to be offered.
    volumes.Set(6, 10 * kGiB, 1);
    ScanDrives(disk, volumes);
    EXPECT_EQ(Entries(disk), (std::vector<std::string>{"C:", "F:"}));
    EXPECT_EQ(disk.Item(1), "F:");
    EXPECT_EQ(volumes.CallsFor(3), 0);
}

TEST_F(ScanDrivesTest, NoDriveCStillLeavesCOffered)
{
    // No volume is set, so the fake answers -1 for D: to I: and the scan appends nothing.
    ScanDrives(disk, volumes);
    EXPECT_EQ(Entries(disk), std::vector<std::string>{"C:"});
}

TEST_F(ScanDrivesTest, FullVolumeIsNotOffered)
{
    volumes.Set(4, 10 * kGiB, 0);
    volumes.Set(5, 10 * kGiB, kGiB);
    ScanDrives(disk, volumes);
    EXPECT_EQ(Entries(disk), (std::vector<std::string>{"C:", "E:"}));
    // The size passed, so the free space was asked for as well, and its 0 dropped the drive.
    EXPECT_EQ(volumes.CallsFor(4), 2);
}

TEST_F(ScanDrivesTest, DriveWhoseSizeQueryFailsIsNeverAskedForFreeSpace)
{
    // The size query of D: fails; a second query would see free space and the
    // drive would wrongly appear, so the one-query count is the point.
    volumes.Script(4, {5 * kGiB, -1});
    // A scripted pair is free space first, total second, and is used up before these set values
    // count: the size query gets -1.
    volumes.Set(4, 10 * kGiB, 5 * kGiB);
    ScanDrives(disk, volumes);
    EXPECT_EQ(Entries(disk), std::vector<std::string>{"C:"});
    EXPECT_EQ(volumes.CallsFor(4), 1);
}

TEST_F(ScanDrivesTest, ZeroSizeIsTakenAsAbsent)
{
    // The free space alone would qualify D:, so only the check on the size can keep it out.
    volumes.Set(4, 0, kGiB);
    ScanDrives(disk, volumes);
    EXPECT_EQ(Entries(disk), std::vector<std::string>{"C:"});
    EXPECT_EQ(volumes.CallsFor(4), 1);
}

TEST_F(ScanDrivesTest, DrivesOutsideCToIAreNeverOfferedNorAsked)
{
    for (DriveNumberT d : {1, 2, 10, 11, 26})
        volumes.Set(d, 10 * kGiB, kGiB);
    ScanDrives(disk, volumes);
    EXPECT_EQ(Entries(disk), std::vector<std::string>{"C:"});
    for (DriveNumberT d : volumes.Calls())
        EXPECT_TRUE(d >= 4 && d <= 9) << int(d);
}

TEST_F(ScanDrivesTest, FullListEndsTheScanWithTheInsertError)
{
    // The third argument limits the list to two rows: "C:" is there already, D: fills it and E: is
    // one too many.
    ListModel small{{"C:"}, "C:", 2};
    for (DriveNumberT d = 4; d <= 9; ++d)
        volumes.Set(d, 10 * kGiB, kGiB);
    try {
        ScanDrives(small, volumes);
        FAIL() << "no error";
    } catch (const OutOfResources& e) {
        EXPECT_STREQ(e.what(), "Unable to insert a line");
    }
    // Rows appended before the error stay in the list; nothing is rolled back.
    EXPECT_EQ(Entries(small), (std::vector<std::string>{"C:", "D:"}));
    // The scan stopped at E:, the row that could not be appended.
    EXPECT_EQ(volumes.Calls(), (std::vector<DriveNumberT>{4, 4, 5, 5}));
}

struct DriveNumberCase {
    std::string text;
    int number;
};

class DriveNumberTable : public ::testing::TestWithParam<DriveNumberCase> {};

TEST_P(DriveNumberTable, MapsTextToNumber)
{
    // The quotes in the message make an empty text or a stray space visible.
    EXPECT_EQ(DriveNumber(GetParam().text), GetParam().number) << "'" << GetParam().text << "'";
}

// Matching is exact: case, spaces and extra characters all give 0. The last text has an explicit
// length of 3 to keep its embedded NUL; compared as a C string it would look like "C:" and wrongly
// give 3.
INSTANTIATE_TEST_SUITE_P(Drives, DriveNumberTable,
                         ::testing::Values(DriveNumberCase{"C:", 3}, DriveNumberCase{"D:", 4}, DriveNumberCase{"E:", 5},
                                           DriveNumberCase{"F:", 6}, DriveNumberCase{"G:", 7}, DriveNumberCase{"H:", 8},
                                           DriveNumberCase{"I:", 9}, DriveNumberCase{"", 0}, DriveNumberCase{"c:", 0},
                                           DriveNumberCase{"i:", 0}, DriveNumberCase{"A:", 0}, DriveNumberCase{"B:", 0},
                                           DriveNumberCase{"J:", 0}, DriveNumberCase{"C", 0},
                                           DriveNumberCase{"C:\\", 0}, DriveNumberCase{"C: ", 0},
                                           DriveNumberCase{" C:", 0}, DriveNumberCase{std::string("C:\0", 3), 0}));

// The table is what turns the drive list's texts into drive numbers: every
// row's text comes back as its number, and the list's fixed entry is C:.
TEST(DriveTableTest, EveryRowsTextMapsBackToItsNumber)
{
    for (const DriveRow& row : DriveTable)
        EXPECT_EQ(DriveNumber(row.text), row.number) << row.text;
    // Must stop the test on failure, since the next line reads entries[0].
    ASSERT_EQ(Row(ListId::Drive).entries.size(), 1u);
    EXPECT_EQ(DriveNumber(Row(ListId::Drive).entries[0]), DriveTable.front().number);
}

TEST(DriveQueriesTest, SizeAndFreeAreSeparateFreshQueries)
{
    // Each query takes the next scripted pair. DriveSize uses up {111, 222} and returns 222;
    // DriveFree then gets {333, 444} and returns 333. An answer kept from the first query would
    // give 111.
    FakeVolumes volumes;
    volumes.Script(3, {111, 222});
    volumes.Script(3, {333, 444});
    EXPECT_EQ(DriveSize(volumes, 3), 222);
    EXPECT_EQ(DriveFree(volumes, 3), 333);
    EXPECT_EQ(volumes.CallsFor(3), 2);
    EXPECT_EQ(DriveSize(volumes, 5), -1);
    EXPECT_EQ(DriveFree(volumes, 5), -1);
}

// What a shell command prints; empty when it fails.
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, pipe))
            out += buf;
        // A nonzero exit status discards what was read, so partial output is not taken for an
        // answer.
        if (::pclose(pipe) != 0)
            out.clear();
    }
    return out;
}

// A real ext4 with the usual 5 % kept for root and a file on it: used and free
// as df shows them, and the total their sum.
TEST(StatvfsSpaceQueryTest, UsedAndFreeAreDfsOnExt4WithReservedBlocks)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting an ext4 image needs root";
    TempDir dir;
    const std::string image = dir / "disk.ext4", mnt = dir / "mnt";
    ASSERT_EQ(std::system(("truncate -s 64M " + image + " && mkfs.ext4 -q -m 5 " + image).c_str()), 0);
    ::mkdir(mnt.c_str(), 0755);
    if (std::system(("mount -o loop " + image + " " + mnt + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "this machine refuses loop mounts";
    // Declared after dir and therefore destroyed before it: the image is unmounted before the
    // folder's destructor runs, even when an ASSERT leaves the test early.
    const ScopeExit unmount([&] { std::system(("umount " + mnt).c_str()); });
    WriteBytes(mnt + "/data", std::string(3 * kMiB, 'x'));
    ::sync();
    long long used = 0, avail = 0;
    std::istringstream df(Output("df -B1 --output=used,avail " + mnt + " | tail -1"));
    // Also catches a failed command, whose empty output yields no numbers.
    ASSERT_TRUE(df >> used >> avail);
    ASSERT_GT(used, 3 * kMiB);

    // The seven paths stand for C: to I: in order, so the fourth one is drive 6, F:.
    StatvfsSpaceQuery query({"/", "", "", mnt, "", "", ""});
    EXPECT_EQ(DriveFree(query, 6), avail);
    // The size is used plus available space, without the blocks reserved for root, so subtracting
    // the free space leaves exactly df's used column.
    EXPECT_EQ(DriveSize(query, 6) - DriveFree(query, 6), used);
}

TEST(StatvfsSpaceQueryTest, DriveZeroIsTheCurrentDirectorysVolume)
{
    TempDir dir;
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    StatvfsSpaceQuery query({"", "", "", "", "", "", ""});
    struct statvfs st {};
    const int rc = ::statvfs(dir.path().c_str(), &st);
    const SpaceValue size = DriveSize(query, 0);
    // The old directory is restored before any result is checked, since a failing ASSERT would
    // otherwise leave later tests in the temporary folder.
    ASSERT_EQ(::chdir(previous), 0);
    ASSERT_EQ(rc, 0);
    // Reserved blocks are left out of the total: with 1000 blocks, 100 free and 50 of them
    // available, the size is 950 blocks.
    EXPECT_EQ(size,
              static_cast<SpaceValue>(st.f_blocks - st.f_bfree + st.f_bavail) * static_cast<SpaceValue>(st.f_frsize));
}

TEST(StatvfsSpaceQueryTest, UnmappedOrMissingDrivesFailWithMinusOne)
{
    TempDir dir;
    StatvfsSpaceQuery query({dir.path(), dir / "gone", "", "", "", "", ""});
    // 1, 2, 10 and 255 lie outside C: to I:, 4 maps to a path that does not exist, and 5 and 9
    // have an empty path. Drive 3 is left out because its folder is real.
    for (DriveNumberT d : {1, 2, 4, 5, 9, 10, 255}) {
        EXPECT_EQ(DriveSize(query, d), -1) << int(d);
        EXPECT_EQ(DriveFree(query, d), -1) << int(d);
    }
}

}  // namespace
}  // namespace marlune::testing
