#include "core/path_place.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(PathPlace, WholeComponentsAfterTheDotsAreResolved) {
    struct Case {
        const char* path;
        const char* folder;
        PathPlace place;
    };
    const Case cases[] = {
        {"/a/b/c", "/a/b", PathPlace::inside},
        {"/a/b", "/a/b", PathPlace::same},
        {"/a/b/", "/a/b", PathPlace::same},
        {"/a/b", "/a/b/", PathPlace::same},
        {"/a/b/c/", "/a/b/", PathPlace::inside},
        // A longer name that shares the folder's letters is beside it.
        {"/a/bc", "/a/b", PathPlace::outside},
        {"/a/bc/d", "/a/b", PathPlace::outside},
        {"/a", "/a/b", PathPlace::outside},
        // Dots that climb out, or back in, count as written.
        {"/a/b/../c", "/a/b", PathPlace::outside},
        {"/a/b/../b/c", "/a/b", PathPlace::inside},
        {"/a/b/./c", "/a/b", PathPlace::inside},
        {"/a/b/..", "/a/b", PathPlace::outside},
        {"/tmp/../etc/passwd", "/tmp", PathPlace::outside},
        {"/a/b/c", "/a/./b/x/..", PathPlace::inside},
        {"/", "/", PathPlace::same},
        {"/..", "/", PathPlace::same},
        {"/x", "/", PathPlace::inside},
        // Relative and absolute never meet; a relative climb stays outside.
        {"a/b", "/a", PathPlace::outside},
        {"/a/b", "a", PathPlace::outside},
        {"a/b", "a", PathPlace::inside},
        {"../a/b", "a", PathPlace::outside},
        {"a/../../a/b", "a", PathPlace::outside},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(place_in_folder(c.path, c.folder), c.place) << c.path << " in " << c.folder;
        EXPECT_EQ(path_within(c.path, c.folder), c.place != PathPlace::outside)
            << c.path << " in " << c.folder;
    }
}

} // namespace
} // namespace kelvanor
