/*
 * Checks the mount point parsing and the path matching on literal text, without touching the
 * machine's real mounts. The matching tests run tables of cases, with SCOPED_TRACE naming the row
 * that fails.
 */
#include "platform/linux/mount_points.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The two-word line has fewer than five fields and is dropped. "\04" at the end of a field lacks
// its third digit, so it stays literal while "\040" becomes a blank.
TEST(MountPoints, MountinfoFifthFieldWithEscapes) {
    const auto mounts =
        mounts_from_mountinfo("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                              "short line\n"
                              "40 22 8:2 / /mnt/My\\040Disk rw - ext4 /dev/sda2 rw\n"
                              "41 22 8:3 / /mnt/odd\\04 rw - ext4 /dev/sda3 rw");
    EXPECT_EQ(mounts, (std::vector<std::string>{"/", "/mnt/My Disk", "/mnt/odd\\04"}));
}

// "/dat" is a prefix of "/data/models" as text but not as components, which is the case a plain
// string comparison would get wrong.
TEST(MountPoints, PrefixIsComponentWise) {
    struct Case {
        const char* mount;
        const char* path;
        bool prefix;
    };
    for (const auto& c : std::vector<Case>{{"/", "/a", true},
                                           {"/data/", "/data//models", true},
                                           {"/data/./x", "/data/x/y", true},
                                           {"/dat", "/data/models", false},
                                           {"/Data", "/data/models", false},
                                           {"/data/models/more", "/data/models", false}}) {
        SCOPED_TRACE(std::string(c.mount) + " " + c.path);
        EXPECT_EQ(is_path_prefix(c.mount, c.path), c.prefix);
    }
}

// "/data" and "/data/" both have two components, so index 2 wins over index 1.
TEST(MountPoints, DeepestHolderAndLastOnATie) {
    struct Case {
        const char* name;
        std::vector<std::string> mounts;
        const char* path;
        std::optional<std::size_t> holder;
    };
    for (const auto& c : std::vector<Case>{
             {"deeper_wins", {"/", "/models", "/mod"}, "/models/ComfyUI/models/checkpoints", 1},
             {"order_does_not_matter", {"/models", "/"}, "/models/x", 0},
             {"tie_takes_the_last", {"/", "/data", "/data/", "/srv"}, "/data/c", 2},
             {"root_only", {"/"}, "/home/u/ComfyUI", 0},
             {"none", {"/srv"}, "/home/u", std::nullopt},
             {"empty_list", {}, "/home/u", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mount_holding(c.mounts, c.path), c.holder);
    }
}

} // namespace
} // namespace kelvanor
