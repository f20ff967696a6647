/*
 * Checks how mount table text becomes a list of local, writable file systems, and how free space
 * and mount points are looked up. The parser test and the filter test share one fixed table,
 * kMountInfo, so their results do not depend on the machine. The last test asks the running system
 * instead, so it mostly checks bounds, prefixes and failure values.
 */
#include "platform/DiskSpace.h"

#include <gtest/gtest.h>

#include "TempDir.h"

using namespace platform;

namespace {

// A mount table of a desktop with a container runtime, a network share, a USB stick and a
// read-only recovery partition.
const char kMountInfo[] =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "22 27 0:21 / /sys rw,relatime - sysfs sysfs rw\n"
    "23 27 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=100k\n"
    "25 23 0:23 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
    "27 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
    "30 27 8:1 / /boot/efi rw,relatime shared:2 - vfat /dev/sda1 rw,fmask=0077\n"
    "31 27 8:3 / /home rw,relatime shared:3 - btrfs /dev/sda3 rw,space_cache\n"
    "32 27 0:40 / /run/user/1000 rw,nosuid shared:4 - tmpfs tmpfs rw,mode=700\n"
    "33 27 0:41 / /mnt/nas rw,relatime shared:5 - nfs4 nas:/export rw,vers=4.2\n"
    "34 27 0:42 / /mnt/smb rw,relatime shared:6 - cifs //srv/share rw\n"
    "35 27 0:43 / /mnt/ssh rw,relatime shared:7 - fuse.sshfs u@host: rw\n"
    "36 27 8:17 / /media/u/USB\\040Stick rw,nosuid shared:8 - exfat /dev/sdb1 rw\n"
    "37 27 8:4 / /recovery ro,relatime shared:9 - ext4 /dev/sda4 ro\n"
    "38 27 11:0 / /media/u/DVD ro,relatime shared:10 - iso9660 /dev/sr0 ro\n"
    "39 31 8:3 /u/shared /srv/bind rw,relatime shared:3 - btrfs /dev/sda3 rw\n"
    "40 27 0:50 / /var/lib/docker/overlay2/x/merged rw,relatime - overlay overlay "
    "rw,lowerdir=/a,upperdir=/b\n"
    "41 27 8:5 / /data rw,relatime - xfs /dev/sda5 rw\n"
    "42 27 8:6 / /data rw,relatime - ext4 /dev/sda6 ro\n"  // mounted over /data, read-only
    "43 27 7:0 / /snap/core/1 ro,nodev - squashfs /dev/loop0 ro\n"
    "garbage line without the separator\n";

}  // namespace

TEST(DiskSpace, MountInfoParserDecodesEveryField) {
    std::vector<MountEntry> all = ParseMountInfo(kMountInfo);
    // An ASSERT, because fixed indexes follow. Entries keep the order of the table: counting from
    // 0, the USB stick (id 36) is entry 11 and the bind mount (id 39) is entry 14.
    ASSERT_EQ(all.size(), 19u) << "the garbage line is skipped";
    const MountEntry& usb = all[11];
    EXPECT_EQ(usb.path, "/media/u/USB Stick");
    EXPECT_EQ(usb.type, "exfat");
    EXPECT_EQ(usb.source, "/dev/sdb1");
    EXPECT_EQ(usb.devId, "8:17");
    EXPECT_EQ(all[14].root, "/u/shared");
    EXPECT_EQ(all[4].options, "rw,relatime");
    EXPECT_EQ(all[4].superOptions, "rw,errors=remount-ro");
    // The table writes special characters as a backslash and three octal digits: \011 is a tab,
    // \012 a newline, \134 a backslash. Both the mount path and the root have to be decoded.
    EXPECT_EQ(ParseMountInfo("1 2 3:4 /a\\134b /x\\011y\\012z rw - ext4 /dev/x rw\n")[0].path,
              "/x\ty\nz");
    EXPECT_EQ(ParseMountInfo("1 2 3:4 /a\\134b /m rw - ext4 /dev/x rw\n")[0].root, "/a\\b");
}

TEST(DiskSpace, FixedFileSystemsAreLocalWritableAndDiskBacked) {
    // The upper /data mount (id 42) has rw in its mount options but ro in its super options, so a
    // file system counts as writable only with rw in both. The xfs mount below it (id 41) would
    // pass on its own.
    std::vector<MountPoint> fixed = FixedFromMountInfo(kMountInfo);
    std::vector<std::string> paths;
    for (const MountPoint& m : fixed)
        paths.push_back(m.path);
    // in mount order; /srv/bind shares /home's file system; /data is hidden by a read-only
    // mount over it
    EXPECT_EQ(paths, (std::vector<std::string>{"/", "/boot/efi/", "/home/", "/media/u/USB Stick/",
                                               "/var/lib/docker/overlay2/x/merged/"}));
    ASSERT_FALSE(fixed.empty());
    EXPECT_EQ(fixed[0].device, "/dev/sda2");
    EXPECT_EQ(fixed[0].type, "ext4");

    // the keep filter runs before duplicates of one file system are dropped
    std::vector<MountPoint> kept =
        FixedFromMountInfo(kMountInfo, [](const std::string& p) { return p != "/home"; });
    // The filter gets "/home" without the slash that the results end in. Once it is rejected,
    // /srv/bind is the only mount left of device 8:3 and stays; dropping duplicates first would
    // have lost both.
    bool hasBind = false;
    for (const MountPoint& m : kept)
        hasBind = hasBind || m.path == "/srv/bind/";
    EXPECT_TRUE(hasBind);
}

TEST(DiskSpace, LiveQueries) {
    TempDir dir;
    EXPECT_GE(FreeMegabytes(dir.Path()), 0);
    EXPECT_EQ(FreeMegabytes(dir / "no/such/folder"), -1);
    EXPECT_EQ(FreeMegabytes(""), -1);
    // A path that does not exist yet still has a mount point, whereas FreeMegabytes gives -1 for a
    // missing folder.
    const std::string mp = MountPointOf(dir / "not/yet/made");
    ASSERT_FALSE(mp.empty());
    EXPECT_EQ(mp.back(), '/');
    EXPECT_EQ(dir.Path().compare(0, mp.size(), mp), 0) << mp << " holds " << dir.Path();
    EXPECT_EQ(MountPointOf("/proc/self"), "/proc/");
    for (const MountPoint& m : FixedFileSystems())
        EXPECT_EQ(m.path.back(), '/');
}
