#pragma once
// The mounted volumes, as the features that measure free space see them: the
// mount points of /proc/self/mountinfo in the system's order, the choice of
// the mount that holds a path, and the space an unprivileged user may use on
// one of them.
#include "platform/probe_env.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// Mount points of mountinfo text (fifth field, octal escapes undone).
std::vector<std::string> mounts_from_mountinfo(std::string_view text);
// Those of proc/self/mountinfo under the env's root; none when unreadable.
std::vector<std::string> read_mount_points(const ProbeEnv& env);
// statvfs's available blocks of the mount, in bytes.
std::optional<std::uint64_t> mount_available_bytes(const std::string& mount_point);

// Components of a path: "/" for the root, then the names; empty names (from
// repeated separators) and "." do not count.
std::vector<std::string> path_components(std::string_view path);
bool is_path_prefix(std::string_view mount_point, std::string_view path);

// Among the mounts that are a prefix of `path` component by component, the one
// with the most components; on a tie the one listed last. Nothing when no
// mount holds the path.
std::optional<std::size_t> mount_holding(const std::vector<std::string>& mounts,
                                         std::string_view path);

} // namespace kelvanor
