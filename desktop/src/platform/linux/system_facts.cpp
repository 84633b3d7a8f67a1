/*
 * Turns the text of a few /etc and /proc files into system facts, and asks statvfs for free space.
 * read_system_facts loads each file through read_probe_file and hands the content to a pure
 * parser, so the parsers can run on plain strings. A source that cannot be read leaves its fact at
 * the default and does not stop the others.
 */
#include "platform/linux/system_facts.hpp"

#include "core/console_text.hpp"
#include "core/plain_text.hpp"
#include "platform/linux/probe_fields.hpp"

#include <sys/statvfs.h>

namespace kelvanor {
using namespace linux_probe;

std::optional<std::string> os_version_text(std::string_view os_release,
                                           std::string_view kernel_release) {
    std::string name, version;
    for (auto line : split_text_lines(os_release)) {
        auto eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        auto key = line.substr(0, eq);
        std::string_view value = trim_white_space(line.substr(eq + 1));
        // Quotes go only as a matching pair. The size check keeps a lone quote character from
        // counting as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (key == "NAME")
            name = field_text(value);
        else if (key == "VERSION_ID")
            version = field_text(value);
    }
    std::string distribution = name;
    // The blank goes in only after a name, so a version alone gives "12" and not " 12".
    if (!version.empty())
        distribution += (distribution.empty() ? "" : " ") + version;
    std::string kernel = field_text(kernel_release);
    if (distribution.empty() && kernel.empty())
        return std::nullopt;
    if (kernel.empty())
        return distribution;
    if (distribution.empty())
        return kernel;
    return distribution + " (" + kernel + ")";
}

std::optional<std::string> cpu_brand_from_cpuinfo(std::string_view cpuinfo) {
    for (auto line : split_text_lines(cpuinfo)) {
        auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        if (trim_white_space(line.substr(0, colon)) != "model name")
            continue;
        std::string_view brand = line.substr(colon + 1);
        // A NUL ends the brand; without one, find returns npos and substr keeps the whole text.
        brand = brand.substr(0, brand.find('\0'));
        // The first "model name" line decides: a bad or blank brand ends the search, and later
        // processors are not tried.
        if (!is_valid_utf8(brand))
            return std::nullopt;
        brand = trim_white_space(brand);
        if (brand.empty())
            return std::nullopt;
        return std::string(brand);
    }
    return std::nullopt;
}

std::uint32_t logical_processors_from_cpuinfo(std::string_view cpuinfo) {
    std::uint32_t count = 0;
    for (auto line : split_text_lines(cpuinfo)) {
        auto colon = line.find(':');
        if (colon != std::string_view::npos &&
            trim_white_space(line.substr(0, colon)) == "processor")
            ++count;
    }
    return count;
}

std::uint64_t total_memory_from_meminfo(std::string_view meminfo) {
    for (auto line : split_text_lines(meminfo)) {
        if (line.substr(0, 9) != "MemTotal:")
            continue;
        std::string_view rest = trim_white_space(line.substr(9));
        auto blank = rest.find(' ');
        auto kib = parse_u64(rest.substr(0, blank));
        // The bound keeps the shift by 10 from overflowing. Zero therefore stands for unreadable
        // as well as absent.
        if (!kib || *kib > (UINT64_MAX >> 10))
            return 0;
        return *kib << 10;
    }
    return 0;
}

SystemFacts read_system_facts(const ProbeEnv& env) {
    SystemFacts facts;
    auto os_release = read_probe_file(env, "etc/os-release", 64 * 1024);
    // The second path is tried only when the first file cannot be read, not when it lacks the
    // keys.
    if (!os_release)
        os_release = read_probe_file(env, "usr/lib/os-release", 64 * 1024);
    auto kernel = read_probe_file(env, "proc/sys/kernel/osrelease", 4096);
    facts.os_version = os_version_text(os_release.value_or(""), kernel.value_or(""));
    auto cpuinfo = read_probe_file(env, "proc/cpuinfo", 8 * 1024 * 1024);
    if (cpuinfo) {
        facts.cpu_name = cpu_brand_from_cpuinfo(*cpuinfo);
        facts.cpu_cores = logical_processors_from_cpuinfo(*cpuinfo);
    }
    if (auto meminfo = read_probe_file(env, "proc/meminfo", 1024 * 1024))
        facts.total_memory_bytes = total_memory_from_meminfo(*meminfo);
    return facts;
}

std::optional<std::uint64_t> root_free_bytes(const ProbeEnv& env) {
    struct statvfs st {};
    if (::statvfs(env.root.c_str(), &st) != 0)
        return std::nullopt;
    // f_bavail counts units of f_frsize; f_bsize steps in when that is zero.
    const std::uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    const std::uint64_t blocks = st.f_bavail;
    // The product is capped at the largest value where it would wrap. Testing unit first avoids a
    // division by zero.
    if (unit && blocks > UINT64_MAX / unit)
        return UINT64_MAX;
    return blocks * unit;
}

} // namespace kelvanor
