/*
 * Fills the drive list from the fake volumes and compares the directory's whole listing, so a
 * stray file fails.
 */
#include "tests/support/Lists.h"

#include "disk/ScanDrives.h"

namespace marlune::testing {

void SettingsTest::Scan() { ScanDrives(lists.drive, volumes); }

void SettingsTest::ExpectOnlySettingsFile() const { EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Marlune.log"}); }

void SettingsTest::ExpectDirectoryEmpty() const { EXPECT_TRUE(dir.Entries().empty()); }

}  // namespace marlune::testing
