#pragma once
// The program's version: every document, server and package field that names
// the running program reads it here, and the build takes its project version
// from this line.
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kAppVersion = "0.1.2";

// The `index`-th dot-separated number of `version` (major 0, minor 1, patch 2).
constexpr int app_version_part(std::string_view version, int index) {
    int value = 0;
    for (char c : version) {
        if (c == '.') {
            if (index-- == 0)
                return value;
            value = 0;
        } else if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
        } else {
            break;
        }
    }
    return index == 0 ? value : 0;
}

inline constexpr int kAppVersionMajor = app_version_part(kAppVersion, 0);
inline constexpr int kAppVersionMinor = app_version_part(kAppVersion, 1);
inline constexpr int kAppVersionPatch = app_version_part(kAppVersion, 2);

} // namespace kelvanor
