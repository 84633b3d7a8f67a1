#pragma once
// Where a path stands against a folder, by their written components alone:
// nothing is read from the disk, so a link is not followed and a name that
// does not exist yet can be placed. "." and ".." are resolved as written
// ("/a/b/../c" is "/a/c") and a trailing slash changes nothing; a ".." that
// climbs above a relative path's start stays a component of its own. A
// caller that must see through links resolves them first.
#include <filesystem>

namespace kelvanor {

enum class PathPlace { outside, same, inside };

PathPlace place_in_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

// The folder itself or anything below it.
inline bool path_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
    return place_in_folder(path, folder) != PathPlace::outside;
}

} // namespace kelvanor
