// The drives file's text and the default mapping, from mount tables as real
// machines write them.
#include <string>

#include <gtest/gtest.h>

#include "disk/DriveMap.h"

namespace marlune::testing {
namespace {

// Builds a mapping from its leading letters, so an expectation need not spell out all seven. An
// empty string means the letter is unmapped, and the position gives the letter: Map("/", "",
// "/mnt/data") maps C: and E: and leaves D: free.
DriveMounts Map(std::string c, std::string d = "", std::string e = "", std::string f = "", std::string g = "",
                std::string h = "", std::string i = "")
{
    return {c, d, e, f, g, h, i};
}

// Writes a mapping into a failure message. Brackets make empty paths and trailing blanks visible:
// Map("/", "/home") starts with "C=[/] D=[/home] E=[] ".
std::string Show(const DriveMounts& m)
{
    std::string out;
    // The index is the distance from C, so 0 gives 'C' and the last one, 6, gives 'I'.
    for (std::size_t i = 0; i < m.size(); ++i)
        out += std::string(1, static_cast<char>('C' + i)) + "=[" + m[i] + "] ";
    return out;
}

// ---- the default mapping from /proc/self/mountinfo ----

struct MountTableCase {
    // Becomes part of the test's name, so it must be unique in its suite and free of blanks and
    // punctuation.
    const char* name;
    // The fields that matter are the device number, the part of the filesystem shown, the mount
    // point and, behind the lone dash, the type and the source. The number of fields before the
    // dash varies: /mnt/d4 in kManyDisks has shared:5 and master:2 there, its neighbours none. The
    // dash therefore has to be searched for, not counted to.
    std::string mountinfo;
    DriveMounts expected;
};

// A laptop: pseudo filesystems everywhere, snaps on loop devices, an ISO
// image on a loop device, an EFI partition and a USB disk whose label has a space.
const std::string kDesktop =
    "22 29 0:21 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n"
    "23 29 0:22 / /proc rw,nosuid,nodev,noexec,relatime shared:14 - proc proc rw\n"
    "24 29 0:5 / /dev rw,nosuid,relatime shared:2 - devtmpfs udev rw,size=8018412k,nr_inodes=2004603,mode=755\n"
    "25 24 0:23 / /dev/pts rw,nosuid,noexec,relatime shared:3 - devpts devpts rw,gid=5,mode=620,ptmxmode=000\n"
    "26 29 0:24 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,size=1609476k,mode=755\n"
    "29 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro\n"
    "30 22 0:6 / /sys/kernel/security rw,nosuid,nodev,noexec,relatime shared:8 - securityfs securityfs rw\n"
    "31 24 0:26 / /dev/shm rw,nosuid,nodev shared:4 - tmpfs tmpfs rw\n"
    "35 22 0:29 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 rw,nsdelegate\n"
    "36 22 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "41 22 0:34 / /sys/fs/pstore rw,nosuid,nodev,noexec,relatime shared:10 - pstore pstore rw\n"
    "44 29 0:37 / /proc/sys/fs/binfmt_misc rw,relatime shared:27 - autofs systemd-1 rw,fd=29,pgrp=1\n"
    "60 29 7:0 / /snap/core20/2105 ro,nodev,relatime shared:31 - squashfs /dev/loop0 ro,errors=continue\n"
    "61 29 7:1 / /snap/firefox/3600 ro,nodev,relatime shared:32 - squashfs /dev/loop1 ro,errors=continue\n"
    "90 29 259:1 / /boot/efi rw,relatime shared:55 - vfat /dev/nvme0n1p1 rw,fmask=0077,dmask=0077,codepage=437\n"
    "91 26 0:48 / /run/user/1000 rw,nosuid,nodev,relatime shared:400 - tmpfs tmpfs rw,size=1609472k,mode=700\n"
    "92 91 0:49 / /run/user/1000/doc rw,nosuid,nodev,relatime shared:411 - fuse.portal portal rw,user_id=1000\n"
    "95 29 8:1 / /media/anna/My\\040Passport rw,nosuid,nodev,relatime shared:60 - exfat /dev/sda1 rw,uid=1000\n"
    "98 29 7:5 / /mnt/iso ro,relatime shared:70 - iso9660 /dev/loop5 ro\n"
    "99 29 0:52 / /home/anna/net rw,relatime - nfs4 server:/export rw,vers=4.2\n";

// This kind of machine: one ext4 disk on /dev/vda, the rest pseudo.
const std::string kVirtualMachine =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "23 28 0:22 / /sys rw,relatime - sysfs sysfs rw\n"
    "24 28 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=12331860k,nr_inodes=3082965,mode=755\n"
    "26 24 0:24 / /dev/shm rw,relatime - tmpfs tmpfs rw,size=24680696k\n"
    "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n"
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// Bind mounts: one device shown at several places, one of them the
// root's own device, and a second mount of a device taken already.
const std::string kBindMounts =
    "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "40 28 254:16 /projects /srv/projects rw,relatime - ext4 /dev/vdb rw\n"
    "41 28 254:16 / /data rw,relatime - ext4 /dev/vdb rw\n"
    "42 28 254:16 /projects /home/me/projects rw,relatime - ext4 /dev/vdb rw\n"
    "43 28 254:0 /var/lib/x /opt/x rw,relatime - ext4 /dev/vda rw\n"
    "44 28 254:32 / /backup rw,relatime - xfs /dev/vdc rw\n"
    "45 28 254:32 / /backup2 rw,relatime - xfs /dev/vdc rw\n";

// A container: the root is an overlay, the host's disk comes in only as
// files in /etc and a bind-mounted folder.
const std::string kContainer =
    "500 420 0:40 / / rw,relatime - overlay overlay rw,lowerdir=/var/lib/docker/overlay2/l/A,upperdir=/u,workdir=/w\n"
    "501 500 0:45 / /proc rw,nosuid,nodev,noexec,relatime - proc proc rw\n"
    "502 500 0:46 / /dev rw,nosuid - tmpfs tmpfs rw,size=65536k,mode=755\n"
    "510 500 254:1 /var/lib/docker/containers/abc/resolv.conf /etc/resolv.conf rw,relatime - ext4 /dev/vda1 rw\n"
    "511 500 254:1 /var/lib/docker/containers/abc/hostname /etc/hostname rw,relatime - ext4 /dev/vda1 rw\n"
    "512 500 254:1 /home/u/work /work rw,relatime - ext4 /dev/vda1 rw\n"
    "513 502 0:50 / /dev/shm rw,nosuid,nodev,noexec,relatime - tmpfs shm rw,size=65536k\n";

// btrfs: subvolumes of one filesystem share its device number; the root's
// own subvolumes are C:, another btrfs disk counts once.
const std::string kBtrfs =
    "28 1 0:31 /@ / rw,relatime shared:1 - btrfs /dev/nvme0n1p3 rw,ssd,space_cache=v2,subvolid=256,subvol=/@\n"
    "45 28 0:31 /@home /home rw,relatime shared:30 - btrfs /dev/nvme0n1p3 rw,ssd,subvolid=257,subvol=/@home\n"
    "46 28 0:31 /@log /var/log rw,relatime shared:31 - btrfs /dev/nvme0n1p3 rw,ssd,subvolid=258,subvol=/@log\n"
    "50 28 259:1 / /boot/efi rw,relatime shared:40 - vfat /dev/nvme0n1p1 rw,fmask=0022\n"
    "55 28 0:45 /@data /data rw,relatime shared:50 - btrfs /dev/sdb rw,subvolid=256,subvol=/@data\n"
    "56 28 0:45 /@backup /backup rw,relatime shared:51 - btrfs /dev/sdb rw,subvolid=257,subvol=/@backup\n";

// Eight data disks: the first six in mount order get D: to I:. /mnt/d3
// was mounted over, so the disk beneath it is hidden and left out.
const std::string kManyDisks =
    "20 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
    "21 20 8:17 / /mnt/d1 rw - ext4 /dev/sdb1 rw\n"
    "22 20 8:33 / /mnt/d2 rw - ext4 /dev/sdc1 rw\n"
    "23 20 8:49 / /mnt/d3 rw - ext4 /dev/sdd1 rw\n"
    "24 20 8:65 / /mnt/d4 rw shared:5 master:2 - xfs /dev/sde1 rw\n"
    "25 20 8:81 / /mnt/d5 rw - ext4 /dev/sdf1 rw\n"
    "26 23 8:97 / /mnt/d3 rw - ext4 /dev/sdg1 rw\n"
    "27 20 253:0 / /mnt/d6 rw - ext4 /dev/mapper/vg-data rw\n"
    "28 20 8:113 / /mnt/d7 rw - ext4 /dev/sdh1 rw\n"
    "29 20 8:129 / /mnt/d8 rw - ext4 /dev/sdi1 rw\n";

// Mount points the line format cannot hold are left out; the others are
// unescaped. Broken lines are passed over.
const std::string kEscapes =
    "20 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
    "garbage\n"
    "\n"
    "21 20 8:17 / /mnt/new\\012line rw - ext4 /dev/sdb1 rw\n"
    "22 20 8:33 / /mnt/trailing\\040 rw - ext4 /dev/sdc1 rw\n"
    "23 20 8:49 / /mnt/tab\\011and\\134back rw - ext4 /dev/sdd1 rw\n"
    "24 20 8:65 / /mnt/cut rw - ext4\n"
    "25 20 8:81 / /mnt/no-dash rw ext4 /dev/sdf1 rw\n"
    "26 20 8:97 / /mnt/\\320\\224\\320\\270\\321\\201\\320\\272 rw - ext4 /dev/sdg1 rw";

// Each case is a complete mount table, so DefaultDriveMap is tested without reading the mounts of
// the machine the tests run on.
class DefaultDriveMapTable : public ::testing::TestWithParam<MountTableCase> {};

// The device number decides what counts as one disk. In kBindMounts 254:16 appears three times,
// and /data wins although /srv/projects comes first, because /data shows the whole filesystem.
// 254:0 is already C:, so /opt/x gets no letter. 254:32 is shown whole twice, and the earlier
// /backup wins. In kBtrfs neither mount of 0:45 shows the whole disk, so the first one, /data,
// stands for it.
TEST_P(DefaultDriveMapTable, PicksOneMountPerRealDeviceInMountOrder)
{
    const DriveMounts got = DefaultDriveMap(GetParam().mountinfo);
    // The comparison covers all seven slots, so a mount that wrongly gets a letter fails the case
    // just as a missing one does.
    EXPECT_EQ(got, GetParam().expected) << Show(got);
}

// C: is "/" even where the table is empty or has no root line. kDesktop leaves out loop devices
// and the network share, yet a major number of 0 cannot be the reason for leaving something out,
// since the btrfs disks have it too. In kManyDisks the visible /mnt/d3 takes H:, after /mnt/d5,
// because the later of its two lines sets its place. /mnt/d7 and /mnt/d8 come after I: is taken.
// In kEscapes the refused mounts use up no letter, so the path with the tab gets D:.
INSTANTIATE_TEST_SUITE_P(
    MountTables, DefaultDriveMapTable,
    ::testing::Values(MountTableCase{"Desktop", kDesktop, Map("/", "/boot/efi", "/media/anna/My Passport")},
                      MountTableCase{"VirtualMachine", kVirtualMachine, Map("/")},
                      MountTableCase{"BindMounts", kBindMounts, Map("/", "/data", "/backup")},
                      MountTableCase{"Container", kContainer, Map("/", "/work")},
                      MountTableCase{"Btrfs", kBtrfs, Map("/", "/boot/efi", "/data")},
                      MountTableCase{"ManyDisks", kManyDisks,
                                     Map("/", "/mnt/d1", "/mnt/d2", "/mnt/d4", "/mnt/d5", "/mnt/d3", "/mnt/d6")},
                      MountTableCase{"Escapes", kEscapes,
                                     Map("/", "/mnt/tab\tand\\back", "/mnt/\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA")},
                      MountTableCase{"Empty", "", Map("/")},
                      MountTableCase{"NoRootLine", "40 28 254:16 / /data rw - ext4 /dev/vdb rw\n", Map("/", "/data")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the file's text ----

struct ParseCase {
    // Also names the test, under the same limits as in MountTableCase.
    const char* name;
    std::string text;
    // Letters the text does not map stay empty. Unlike the default mapping, a parsed one does not
    // get "/" for C: on its own.
    DriveMounts expected;
};

// A suite of its own, because ParseDriveMap reads the program's own file format and not a mount
// table.
class ParseDriveMapTable : public ::testing::TestWithParam<ParseCase> {};

// No text is refused as a whole: a line that makes no sense is passed over and the lines after it
// still count. A typing error therefore costs the user one letter, not the file.
TEST_P(ParseDriveMapTable, ReadsWhatTheUserMeant)
{
    const DriveMounts got = ParseDriveMap(GetParam().text);
    EXPECT_EQ(got, GetParam().expected) << Show(got);
}

// A letter is taken by its first usable line: "D: home" is relative and leaves D: free for the
// "/home" below it, while "/first" keeps out both later paths. Blanks are cut at the two ends of a
// path but kept inside it, and none is needed after the colon, so "G:/opt" works. LF, CR LF and a
// lone CR all end a line. The text with a NUL is built with its length, 14, because a plain
// literal would stop at the NUL and lose the E: line.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDriveMapTable,
    ::testing::Values(
        ParseCase{"Plain", "C: /\nD: /home\n", Map("/", "/home")},
        ParseCase{"CommentsAndBlankLines", "# my drives\n\n   \n\t\n#D: /old\nD: /home\n", Map("", "/home")},
        ParseCase{"CrLf", "C: /\r\nE: /mnt/data\r\n", Map("/", "", "/mnt/data")},
        ParseCase{"LowerCaseLetters", "c: /\ni: /srv\n", Map("/", "", "", "", "", "", "/srv")},
        ParseCase{"LettersOutsideCToI", "A: /a\nB: /b\nJ: /j\nz: /z\n1: /1\n:: /x\n", Map("")},
        ParseCase{"FirstOfDuplicatesCounts", "D: /first\nd: /second\nD: /third\n", Map("", "/first")},
        ParseCase{"PathsWithSpaces", "E:   /media/anna/My Passport  \n", Map("", "", "/media/anna/My Passport")},
        ParseCase{"TabsAndNoBlankAfterColon", "\tF:\t/srv/a b\t\nG:/opt\n", Map("", "", "", "/srv/a b", "/opt")},
        ParseCase{"NoFinalLineEnd", "C: /\nH: /mnt/x", Map("/", "", "", "", "", "/mnt/x")},
        ParseCase{"RelativeOrMissingPaths", "D: home\nE:\nF: \nG: ./x\nH: ~/x\n", Map("")},
        ParseCase{"BadLineDoesNotTakeTheLetter", "D: home\nD: /home\n", Map("", "/home")},
        ParseCase{"NotALetterAndColon", "D /home\nDD: /x\nD; /y\nD:/z\n", Map("", "/z")},
        ParseCase{"NulInsideIsRefused", std::string("D: /a\0b\nE: /e\n", 14), Map("", "", "/e")},
        ParseCase{"CrOnlyLineEnds", "C: /\rD: /home\r", Map("/", "/home")},
        ParseCase{"EightBitPathKept", "D: /media/\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA\n",
                  Map("", "/media/\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA")},
        ParseCase{"Empty", "", Map("")}),
    [](const auto& info) { return std::string(info.param.name); });

// The exact text is compared, heading included, because the user sees and edits it. Unmapped
// letters are left out instead of being written with an empty path: D: is missing between C: and
// E:.
TEST(FormatDriveMapTest, WritesACommentThenOneLinePerMappedLetter)
{
    EXPECT_EQ(FormatDriveMap(Map("/", "", "/media/My Disk", "", "", "", "/srv")),
              "# Marlune drives: one letter C: to I: a line, then the mount point it shows.\n"
              "# Edit freely; a letter whose path is not mounted reads -1.\n"
              "C: /\n"
              "E: /media/My Disk\n"
              "I: /srv\n");
}

// What the program writes on a first start it reads on the next one, so the two functions have to
// agree. The two heading lines start with '#' and must be skipped on the way back.
TEST(FormatDriveMapTest, ReadsBackAsTheSameMapping)
{
    // The maps cover a single letter, all seven, and I: alone with C: unmapped, where nothing may
    // move to a lower letter. "/b c" and "/d\te" check that a blank or tab within a path survives
    // the trimming, and the default mappings add paths as real mount tables give them.
    for (const DriveMounts& m :
         {Map("/"), Map("/", "/a", "/b c", "/d\te", "/f", "/g", "/h"), Map("", "", "", "", "", "", "/x"),
          DefaultDriveMap(kDesktop), DefaultDriveMap(kManyDisks), DefaultDriveMap(kEscapes)})
        EXPECT_EQ(ParseDriveMap(FormatDriveMap(m)), m) << Show(m);
}

TEST(FormatDriveMapTest, LeavesOutPathsALineCannotHold)
{
    // Written, such a path would read back as another mapping.
    const DriveMounts m = Map("/", "/a\nE: /evil", "relative", "/trailing ", std::string("/n\0ul", 5), "/ok");
    // The line break in D: would turn its path into "/a" and give E: to "/evil". "relative" would
    // be passed over when read, and "/trailing " would come back without its blank. The path with
    // a NUL is refused by the parser as well. Each of these letters comes back empty, and "/ok"
    // stays on H: instead of moving up into a gap.
    EXPECT_EQ(ParseDriveMap(FormatDriveMap(m)), Map("/", "", "", "", "", "/ok"));
}

// The listing is for reading, not for storing: unlike the file it has no heading, and it names the
// unmapped letters too, so there are always seven lines from C: to I:.
TEST(FormatDriveListingTest, EveryLetterWithItsMountPoint)
{
    EXPECT_EQ(FormatDriveListing(Map("/", "/home", "", "", "", "", "/media/My Disk")),
              "C: /\n"
              "D: /home\n"
              "E: (not mapped)\n"
              "F: (not mapped)\n"
              "G: (not mapped)\n"
              "H: (not mapped)\n"
              "I: /media/My Disk\n");
}

}  // namespace
}  // namespace marlune::testing
