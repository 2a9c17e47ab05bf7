// Which file a load or a save uses, and where its lines go when the root of
// C: refuses them: the fixed file wherever it may be written, the user's own
// file where the system says no, and the file's read-only attribute obeyed as
// the user's choice. On Windows' paths, in memory.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/ListModel.h"
#include "base/Exceptions.h"
#include "disk/ScanDrives.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPlace.h"
#include "settings/FileSystem.h"
#include "tests/support/Errors.h"
#include "tests/support/Lists.h"

namespace marlune::testing {
namespace {

const std::string kRoot = "c:\\Marlune.log";
const std::string kRoaming = "c:\\users\\me\\AppData\\Roaming";
const std::string kOwnFolder = kRoaming + "\\Marlune";
const std::string kOwn = kOwnFolder + "\\Marlune.log";

// These two differ in all six lines, so whichever line a test checks shows which file was used: an
// interval of 250 points to kSaved, 1000 to kOther.
const std::string kSaved = SixLines({"D:", "Gb", kUsed, "Red", "Navy", "250"});
const std::string kOther = SixLines({"E:", "Mb", kFree, "White", "Black", "1000"});

class PlaceTest : public ::testing::Test {
protected:
    // The timer starts at kDescriptionInterval, and a failed Load must leave it there; the tests
    // read that value as proof that no settings were applied. It is built on device, so device has
    // to stay declared before timer below.
    PlaceTest() : timer(device, kDescriptionInterval)
    {
        // The volumes must be set before the scan, because the scan fills the drive list from them
        // and a Load can select D: or E: only if the list holds it.
        for (DriveNumberT d = 3; d <= 9; ++d)
            volumes.Set(d, 100 * kGiB, kGiB);
        ScanDrives(lists.drive, volumes);
        // The roaming folder exists from the start but kOwnFolder does not, so finding kOwnFolder
        // later means the settings code created it.
        fs.AddFolder(kRoaming);
        fs.userFolder = kRoaming;
    }

    // The root of C: as a standard user meets it: no new files there.
    void RootRefusesNewFiles() { fs.folders["c:"] = true; }

    // Load and Save hand over the fixed path even when the own file is in use; finding the right
    // place is left to the code under test.
    void Load() { LoadSettings({fs, kRoot}, Targets()); }
    void Save(int line, const std::string& text) { SaveSettingsLine({fs, kRoot}, line, text, messages); }
    SettingsTargets Targets() { return {lists.All(), timer}; }
    // Gives 0 for a missing file as well as for one put there by AddFile and not written since, so
    // the tests that use it check the bytes too.
    int Writes(const std::string& path) const { return fs.HasFile(path) ? fs.files.at(path).writes : 0; }
    void ExpectNoBox() const { EXPECT_TRUE(messages.shown.empty()); }
    void ExpectSaveFailedBox() const
    {
        // ASSERT_EQ leaves this helper when no box was shown, before shown[0] is read.
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0], kSaveFailedMessage);
    }
    // No temporary left behind at either place.
    void ExpectNoLeftovers() const
    {
        EXPECT_TRUE(fs.FilesStartingWith(LeftTemporaryPrefixFor(kRoot)).empty());
        EXPECT_TRUE(fs.FilesStartingWith(LeftTemporaryPrefixFor(kOwn)).empty());
    }

    MemoryFileSystem fs;
    WindowLists lists;
    FakeVolumes volumes;
    RecordingTimerDevice device;
    Timer timer;
    RecordingMessageDialog messages;
};

// ---- where the root lets the program write, nothing changes ----------------

TEST_F(PlaceTest, WritableRootTakesTheDefaultsAndNoOwnFolderAppears)
{
    Load();
    EXPECT_EQ(fs.Bytes(kRoot), kDefaultFileBytes);
    EXPECT_EQ(timer.Interval(), 500u);
    EXPECT_FALSE(fs.HasFolder(kOwnFolder));
    Save(2, "Gb");
    EXPECT_EQ(fs.Bytes(kRoot), SixLines({"C:", "Gb", kFree, "background", "Lime", "500"}));
    EXPECT_FALSE(fs.HasFolder(kOwnFolder));
    ExpectNoBox();
    ExpectNoLeftovers();
}

TEST_F(PlaceTest, PlatformWithoutAnOwnFolderKeepsTheRootErrors)
{
    // Without a user folder there is no second place to try, so the root's refusal comes out of
    // Load as error 5 and the timer is not touched.
    fs.userFolder.reset();
    RootRefusesNewFiles();
    ExpectInOutError([&] { Load(); }, 5, "File access denied");
    EXPECT_EQ(timer.Interval(), kDescriptionInterval);
    EXPECT_FALSE(fs.HasFile(kRoot));
    EXPECT_FALSE(fs.HasFolder(kOwnFolder));
}

// ---- a root that refuses sends the lines to the user's own file ---------------

TEST_F(PlaceTest, RefusedFirstStartWritesTheDefaultsToTheOwnFileThenSavesAndRestoresThere)
{
    RootRefusesNewFiles();
    Load();
    EXPECT_EQ(fs.Bytes(kOwn), kDefaultFileBytes);
    // Pins the length of the constant itself, since the comparison above would still pass if
    // kDefaultFileBytes and the written file changed together.
    EXPECT_EQ(kDefaultFileBytes.size(), 41u);
    EXPECT_EQ(timer.Interval(), 500u);
    EXPECT_FALSE(fs.HasFile(kRoot));

    lists.interval.SetItemIndex(3);
    // The own file exists by now, so both saves go to it, and the second must keep what the first
    // one wrote.
    Save(6, "250");
    Save(2, "Gb");
    const std::string saved = SixLines({"C:", "Gb", kFree, "background", "Lime", "250"});
    EXPECT_EQ(fs.Bytes(kOwn), saved);
    EXPECT_FALSE(fs.HasFile(kRoot));
    ExpectNoBox();
    ExpectNoLeftovers();

    // A fresh set of lists stands for the next start, so the selections must come from the file
    // and not from the first Load. The timer is the same one and still holds 500, so 250 proves
    // that it was set again.
    WindowLists next;
    ScanDrives(next.drive, volumes);
    LoadSettings({fs, kRoot}, {next.All(), timer});
    EXPECT_EQ(next.unit.ItemIndex(), 0);
    EXPECT_EQ(next.interval.ItemIndex(), 3);
    EXPECT_EQ(timer.Interval(), 250u);
    EXPECT_EQ(fs.Bytes(kOwn), saved);
}

TEST_F(PlaceTest, OwnFolderIsCreatedOnlyWhenTheRootRefuses)
{
    fs.folders.erase(kRoaming);
    fs.AddFolder(kRoaming);
    EXPECT_FALSE(fs.HasFolder(kOwnFolder));
    RootRefusesNewFiles();
    Load();
    EXPECT_TRUE(fs.HasFolder(kOwnFolder));
    EXPECT_EQ(fs.Bytes(kOwn), kDefaultFileBytes);
}

TEST_F(PlaceTest, ReadableRootThatRefusesWritingIsCopiedIntoTheOwnFileWithTheNewLine)
{
    fs.AddFile(kRoot, kSaved);
    // writeDenied blocks writing but not reading. Save takes the six lines from the root, puts
    // Lime in place of Navy and writes the whole set to the own file.
    fs.files[kRoot].writeDenied = true;
    Save(5, "Lime");
    EXPECT_EQ(fs.Bytes(kOwn), SixLines({"D:", "Gb", kUsed, "Red", "Lime", "250"}));
    EXPECT_EQ(fs.Bytes(kRoot), kSaved);
    EXPECT_EQ(Writes(kRoot), 0);
    ExpectNoBox();

    // From now on the own file is the one in use.
    Save(1, "E:");
    EXPECT_EQ(fs.Bytes(kOwn), SixLines({"E:", "Gb", kUsed, "Red", "Lime", "250"}));
    Load();
    EXPECT_EQ(lists.textColour.ItemIndex(), 15);
    EXPECT_EQ(fs.Bytes(kRoot), kSaved);
}

TEST_F(PlaceTest, OwnFileWinsOverAReadableRootFileWhichStaysUntouched)
{
    fs.AddFile(kRoot, kSaved);
    fs.AddFile(kOwn, kOther);
    Load();
    EXPECT_EQ(lists.drive.SelectedText(), "E:");
    EXPECT_EQ(lists.interval.ItemIndex(), 0);
    EXPECT_EQ(timer.Interval(), 1000u);
    Save(2, "Gb");
    EXPECT_EQ(fs.Bytes(kOwn), SixLines({"E:", "Gb", kFree, "White", "Black", "1000"}));
    EXPECT_EQ(fs.Bytes(kRoot), kSaved);
    EXPECT_EQ(Writes(kRoot), 0);
}

TEST_F(PlaceTest, UnreadableOwnFileTakesTheDefaultsItselfNotTheRoot)
{
    fs.AddFile(kRoot, kSaved);
    // Two lines are not enough to restore, so the own file gets the defaults although the root
    // holds six good lines. An own file is in use because it exists, not because it can be
    // restored.
    fs.AddFile(kOwn, "C:\r\nMb\r\n");
    Load();
    EXPECT_EQ(fs.Bytes(kOwn), kDefaultFileBytes);
    EXPECT_EQ(fs.Bytes(kRoot), kSaved);
}

TEST_F(PlaceTest, EachLoadAndSaveLooksAgain)
{
    fs.AddFile(kRoot, kSaved);
    Load();
    EXPECT_EQ(timer.Interval(), 250u);
    fs.AddFile(kOwn, kOther);  // another run of the program redirected meanwhile
    Save(2, "Mb");
    EXPECT_EQ(fs.Bytes(kOwn), kOther);
    EXPECT_EQ(fs.Bytes(kRoot), kSaved);
    fs.Remove(kOwn);
    Save(2, "Mb");
    EXPECT_EQ(fs.Bytes(kRoot), SixLines({"D:", "Mb", kUsed, "Red", "Navy", "250"}));
    // One Load and two Saves have run, and each has to ask for the user folder itself rather than
    // keep an earlier answer.
    EXPECT_GE(fs.userFolderQueries, 3);
}

TEST_F(PlaceTest, AFolderInPlaceOfTheOwnFileDoesNotHideTheRootFile)
{
    fs.AddFile(kRoot, kSaved);
    // A folder with the own file's name must not count as an existing own file. The 250 and the
    // first unit entry come from kSaved.
    fs.AddFolder(kOwn);
    Load();
    EXPECT_EQ(timer.Interval(), 250u);
    EXPECT_EQ(lists.unit.ItemIndex(), 0);
}

// ---- both places refuse: the error path as before, with the first error -------

struct BothRefuse {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture anything; they reach kOwn and
    // kOwnFolder because those are at namespace scope.
    void (*own)(MemoryFileSystem&);
};

class BothRefused : public PlaceTest, public ::testing::WithParamInterface<BothRefuse> {};

TEST_P(BothRefused, StartShowsTheRootsAccessErrorAndChangesNothing)
{
    fs.AddFolder(kRoot);  // opening it for writing: access denied
    GetParam().own(fs);
    // The own place fails differently in each case, yet the error reported must be the root's 5.
    ExpectInOutError([&] { Load(); }, 5, "File access denied");
    EXPECT_EQ(timer.Interval(), kDescriptionInterval);
    EXPECT_TRUE(fs.HasFolder(kRoot));
    EXPECT_FALSE(fs.HasFile(kOwn));
    ExpectNoLeftovers();
}

INSTANTIATE_TEST_SUITE_P(
    OwnPlace, BothRefused,
    ::testing::Values(BothRefuse{"FolderNamedLikeTheFile", [](MemoryFileSystem& f) { f.AddFolder(kOwn); }},
                      BothRefuse{"FolderCannotBeCreated", [](MemoryFileSystem& f) { f.refuseNewFolders = true; }},
                      BothRefuse{"FolderRefusesNewFiles",
                                 [](MemoryFileSystem& f) {
                                     // The folder exists here, so creating it is not what fails:
                                     // the flag makes it refuse the new file inside.
                                     f.AddFolder(kOwnFolder);
                                     f.folders[kOwnFolder] = true;
                                 }},
                      // The first error is reported, not the own file's "Disk full".
                      BothRefuse{"OwnWriteRunsOutOfSpace", [](MemoryFileSystem& f) { f.fullDiskFor = {kOwn}; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlaceTest, SaveRefusedAtBothPlacesShowsItsBoxAndLeavesTheRootAsItWas)
{
    fs.AddFile(kRoot, kSaved);
    fs.files[kRoot].writeDenied = true;
    // The root can be read but not written, and the own folder cannot be created, so the lines
    // have nowhere to go. Unlike Load, which throws, Save reports this with its box.
    fs.refuseNewFolders = true;
    fs.folders.erase(kRoaming);
    fs.AddFolder(kRoaming);
    Save(2, "Mb");
    ExpectSaveFailedBox();
    EXPECT_EQ(fs.Bytes(kRoot), kSaved);
    EXPECT_FALSE(fs.HasFile(kOwn));
}

TEST_F(PlaceTest, SaveWithoutAnyFileStillCreatesNone)
{
    // A save needs existing lines to change one of them. With no file at either place it shows the
    // box and creates nothing, not even the own folder.
    RootRefusesNewFiles();
    Save(2, "Gb");
    ExpectSaveFailedBox();
    EXPECT_FALSE(fs.HasFile(kRoot));
    EXPECT_FALSE(fs.HasFolder(kOwnFolder));
}

TEST_F(PlaceTest, OtherRootFailuresAreNotRedirected)
{
    // A full disk is not a refusal by rights: error 101 reaches the caller, and no own folder is
    // created as a way round it.
    fs.fullDiskFor = {kRoot};
    ExpectInOutError([&] { Load(); }, 101, "Disk full");
    EXPECT_FALSE(fs.HasFolder(kOwnFolder));
}

// ---- the read-only attribute means "keep these settings" ----------------------

TEST_F(PlaceTest, ReadOnlyRootSurvivesASaveWithTheSavesMessage)
{
    fs.AddFile(kRoot, kSaved);
    // Unlike writeDenied, readOnly makes the refusal final: the save ends in its box and the lines
    // are not copied to an own file.
    fs.files[kRoot].readOnly = true;
    Save(2, "Mb");
    ExpectSaveFailedBox();
    EXPECT_EQ(fs.Bytes(kRoot), kSaved);
    EXPECT_TRUE(fs.files[kRoot].readOnly);
    EXPECT_EQ(Writes(kRoot), 0);
    EXPECT_FALSE(fs.HasFolder(kOwnFolder));
    ExpectNoLeftovers();
}

TEST_F(PlaceTest, ReadOnlyRootThatCannotBeRestoredRefusesTheDefaults)
{
    // The word "soon" is no interval, so Load cannot restore this file and would write the
    // defaults over it. The attribute forbids that, and Load fails with error 5.
    const std::string bad = SixLines({"D:", "Gb", kUsed, "Red", "Navy", "soon"});
    fs.AddFile(kRoot, bad);
    fs.files[kRoot].readOnly = true;
    RootRefusesNewFiles();  // even where the own file would be the way out
    ExpectInOutError([&] { Load(); }, 5, "File access denied");
    EXPECT_EQ(fs.Bytes(kRoot), bad);
    EXPECT_EQ(timer.Interval(), kDescriptionInterval);
    EXPECT_FALSE(fs.HasFolder(kOwnFolder));
    EXPECT_FALSE(fs.HasFile(kOwn));
}

TEST_F(PlaceTest, ReadOnlyOwnFileIsKeptAndTheRootIsNotWrittenInstead)
{
    fs.AddFile(kRoot, kSaved);
    fs.AddFile(kOwn, kOther);
    // Redirection runs one way, from the root to the own file. A read-only own file therefore ends
    // the save in its box, though nothing here stops a write to the root.
    fs.files[kOwn].readOnly = true;
    Save(2, "Gb");
    ExpectSaveFailedBox();
    EXPECT_EQ(fs.Bytes(kOwn), kOther);
    EXPECT_EQ(fs.Bytes(kRoot), kSaved);
    EXPECT_EQ(Writes(kRoot), 0);
}

TEST_F(PlaceTest, WritableFileInARootThatTakesNoNewFilesIsWrittenInPlace)
{
    // Its rights let this user write it, though nothing new can be created
    // beside it: still the settings file, and no own file appears.
    fs.AddFile(kRoot, kSaved);
    RootRefusesNewFiles();
    Save(2, "Mb");
    EXPECT_EQ(fs.Bytes(kRoot), SixLines({"D:", "Mb", kUsed, "Red", "Navy", "250"}));
    EXPECT_FALSE(fs.HasFile(kOwn));
    ExpectNoBox();
}

}  // namespace
}  // namespace marlune::testing

namespace marlune::testing {
namespace {

// The choice itself, from the facts alone.
TEST(ChooseSettingsPlacesTest, OwnFileWhenItExistsOtherwiseTheFixedPath)
{
    // The four facts are the fixed path, the own folder, the own file and whether that file
    // exists.
    const PlaceFacts none{"c:\\Marlune.log", std::nullopt, std::nullopt, false};
    EXPECT_EQ(ChooseSettingsPlaces(none).inUse, "c:\\Marlune.log");
    PlaceFacts own{"c:\\Marlune.log", "u\\Marlune", "u\\Marlune\\Marlune.log", false};
    EXPECT_EQ(ChooseSettingsPlaces(own).inUse, "c:\\Marlune.log");
    // Nothing but this flag changes between the two checks, so the existence of the own file alone
    // moves inUse.
    own.ownFileExists = true;
    EXPECT_EQ(ChooseSettingsPlaces(own).inUse, "u\\Marlune\\Marlune.log");
    // The user's folder that is the fixed one's is no second place.
    const PlaceFacts same{"u\\Marlune\\Marlune.log", "u\\Marlune", "u\\Marlune\\Marlune.log", true};
    // The flag says the own file exists, yet own stays empty because both paths are the same;
    // otherwise a refused write could be sent to the very file that refused it.
    EXPECT_FALSE(ChooseSettingsPlaces(same).own);
}

TEST(ChooseSettingsPlacesTest, OnlyARefusalByRightsAtTheFixedPathMovesTheLines)
{
    const SettingsPlaces places = ChooseSettingsPlaces({"c:\\Marlune.log", "u", "u\\Marlune.log", false});
    // The two failures differ in the last flag alone, the one for a refusal by rights.
    const WriteFailure byRights{nullptr, false, true}, other{nullptr, false, false};
    EXPECT_EQ(PlaceAfterRefusal(places, byRights), std::optional<std::string>("u\\Marlune.log"));
    EXPECT_FALSE(PlaceAfterRefusal(places, other));
    SettingsPlaces atOwn = places;
    atOwn.inUse = "u\\Marlune.log";
    // With inUse already at the own file there is no further place, so the lines move at most
    // once.
    EXPECT_FALSE(PlaceAfterRefusal(atOwn, byRights));
}

}  // namespace
}  // namespace marlune::testing
