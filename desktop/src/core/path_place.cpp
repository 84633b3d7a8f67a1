#include "core/path_place.hpp"

#include <algorithm>
#include <vector>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// The components as written after lexical normalisation; the empty one a
// trailing slash leaves is dropped, so "/a/b/" and "/a/b" compare equal.
std::vector<fs::path> components(const fs::path& path) {
    std::vector<fs::path> parts;
    for (const fs::path& part : path.lexically_normal()) {
        if (!part.empty())
            parts.push_back(part);
    }
    return parts;
}

} // namespace

PathPlace place_in_folder(const fs::path& path, const fs::path& folder) {
    const std::vector<fs::path> inner = components(path);
    const std::vector<fs::path> outer = components(folder);
    // Whole components are compared, so "/a/bc" is not below "/a/b".
    if (inner.size() < outer.size() || !std::equal(outer.begin(), outer.end(), inner.begin()))
        return PathPlace::outside;
    return inner.size() == outer.size() ? PathPlace::same : PathPlace::inside;
}

} // namespace kelvanor
