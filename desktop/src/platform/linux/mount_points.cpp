/*
 * Turns the kernel's mount table into a list of mount points, picks the one that holds a given
 * path, and asks statvfs how much room it has. Matching goes through path_components, so mounts
 * and paths are compared name by name rather than as text. The position mount_holding returns
 * indexes the caller's own list, which must keep its order until the index has been used.
 */
#include "platform/linux/mount_points.hpp"

#include "core/plain_text.hpp"

#include <sys/statvfs.h>

namespace kelvanor {
namespace {

bool is_octal(char c) {
    return c >= '0' && c <= '7';
}

} // namespace

std::vector<std::string> mounts_from_mountinfo(std::string_view text) {
    std::vector<std::string> out;
    for (const std::string_view line : split_text_lines(text)) {
        const auto fields = split_white_space(line);
        if (fields.size() < 5)
            continue;
        const std::string_view raw = fields[4];
        std::string mount;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            // An escape is a backslash and three octal digits: "\040" gives 0*64 + 4*8 + 0 = 32, a
            // blank. Anything shorter stays as it is.
            if (raw[i] == '\\' && i + 3 < raw.size() && is_octal(raw[i + 1]) &&
                is_octal(raw[i + 2]) && is_octal(raw[i + 3])) {
                mount.push_back(static_cast<char>((raw[i + 1] - '0') * 64 + (raw[i + 2] - '0') * 8 +
                                                  (raw[i + 3] - '0')));
                i += 3;
            } else {
                mount.push_back(raw[i]);
            }
        }
        out.push_back(std::move(mount));
    }
    return out;
}

std::vector<std::string> read_mount_points(const ProbeEnv& env) {
    auto text = read_probe_file(env, "proc/self/mountinfo");
    return text ? mounts_from_mountinfo(*text) : std::vector<std::string>{};
}

std::optional<std::uint64_t> mount_available_bytes(const std::string& mount_point) {
    struct statvfs info {};
    if (::statvfs(mount_point.c_str(), &info) != 0)
        return std::nullopt;
    // Widened before multiplying, so the product is formed in 64 bits; f_bavail counts units of
    // f_frsize.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::vector<std::string> path_components(std::string_view path) {
    std::vector<std::string> out;
    // The root gets its own component, so a relative path never matches an absolute mount. ".." is
    // kept as an ordinary name.
    if (!path.empty() && path.front() == '/')
        out.emplace_back("/");
    while (!path.empty()) {
        const std::size_t end = path.find('/');
        const std::string_view name = path.substr(0, end);
        path = end == std::string_view::npos ? std::string_view{} : path.substr(end + 1);
        if (!name.empty() && name != ".")
            out.emplace_back(name);
    }
    return out;
}

bool is_path_prefix(std::string_view mount_point, std::string_view path) {
    const auto mount = path_components(mount_point);
    const auto full = path_components(path);
    if (mount.size() > full.size())
        return false;
    for (std::size_t i = 0; i < mount.size(); ++i)
        if (mount[i] != full[i])
            return false;
    return true;
}

std::optional<std::size_t> mount_holding(const std::vector<std::string>& mounts,
                                         std::string_view path) {
    std::optional<std::size_t> best;
    std::size_t best_components = 0;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        if (!is_path_prefix(mounts[i], path))
            continue;
        const std::size_t k = path_components(mounts[i]).size();
        // Later mounts cover earlier ones at the same place, hence >= and not >.
        if (!best || k >= best_components) {
            best = i;
            best_components = k;
        }
    }
    return best;
}

} // namespace kelvanor
