/*
 * Collects hardware and system facts on Linux from files under env.root and from the output of
 * lspci and dmidecode. read_probe_file and run_probe_command are the two main ways in; both answer
 * with nothing on failure, so a probe can go on to its next source or leave a column empty. Pure
 * parsers turn the raw bytes or text into values, and join_fields writes them as "|" lines whose
 * column order is fixed. Text from outside passes through field_text before it enters such a line,
 * which keeps the columns in place.
 */
#include "platform/linux_probes.hpp"

#include "core/console_text.hpp"
#include "platform/process.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kelvanor {
namespace fs = std::filesystem;

namespace {

// The length in bytes of the Unicode white-space character at the start of
// `s`, or 0.
std::size_t white_space_at(std::string_view s) {
    if (s.empty())
        return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D))
        return 1;
    // Compares through substr, so a text shorter than the pattern simply does not match and
    // nothing is read past its end.
    auto starts = [&](std::string_view p) { return s.substr(0, p.size()) == p; };
    if (starts("\xC2\x85") || starts("\xC2\xA0"))
        return 2;
    if (starts("\xE1\x9A\x80") || starts("\xE2\x80\xA8") || starts("\xE2\x80\xA9") ||
        starts("\xE2\x80\xAF") || starts("\xE2\x81\x9F") || starts("\xE3\x80\x80"))
        return 3;
    // U+2000 to U+200A differ only in their third byte, 0x80 to 0x8A, so one range test covers
    // them all.
    if (s.size() >= 3 && c == 0xE2 && static_cast<unsigned char>(s[1]) == 0x80) {
        const auto third = static_cast<unsigned char>(s[2]);
        if (third >= 0x80 && third <= 0x8A) // U+2000..U+200A
            return 3;
    }
    return 0;
}

// The length of the white-space character that ends `s`, or 0.
std::size_t white_space_before_end(std::string_view s) {
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
        // Tries the last one, two and three bytes in turn. Only a tail that is entirely one
        // white-space character counts: for "a\xC2\xA0" the single byte 0xA0 fails and the two
        // bytes together match.
        std::string_view tail = s.substr(s.size() - len);
        if (white_space_at(tail) == len)
            return len;
    }
    return 0;
}

} // namespace

// The views point into `text`, which must outlive them. A final newline adds no empty line, but
// blank lines in between are kept: "a\n\nb\n" gives "a", "" and "b". lspci_names relies on those
// blank lines to tell records apart.
std::vector<std::string_view> split_text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

namespace {

std::optional<std::uint64_t> parse_u64(std::string_view s, int base = 10) {
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // The whole text must be digits of the base. Signs, blanks, trailing units, empty text and
    // values above 64 bits all give nothing, so callers trim and cut off units first.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        return std::nullopt;
    return v;
}

// Text put into a "|" line: separators and control bytes become blanks so a
// vendor string cannot shift the columns.
std::string field_text(std::string_view text) {
    std::string out = lossy_utf8(text);
    for (char& c : out) {
        // The cast keeps bytes of 0x80 and above, which belong to UTF-8 characters, from comparing
        // as negative where char is signed.
        if (c == '|' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    // Trimming comes last because the replacements may have put new blanks at the ends.
    return std::string(trim_white_space(out));
}

std::string join_fields(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            line += '|';
        line += fields[i];
    }
    return line;
}

std::string optional_number(std::optional<std::uint64_t> v) {
    return v ? std::to_string(*v) : std::string();
}

// --- SMBIOS structures -----------------------------------------------------

struct SmbiosEntry {
    // Both members are views into the bytes passed to read, so an entry must not outlive that
    // buffer.
    std::string_view formatted;
    std::vector<std::string_view> strings;

    static std::optional<SmbiosEntry> read(std::string_view raw) {
        // The header takes four bytes: type, length and a two-byte handle. With both checks
        // passed, offsets 0 to 3 can be read without asking has().
        if (raw.size() < 4)
            return std::nullopt;
        const auto length = static_cast<unsigned char>(raw[1]);
        if (length < 4 || length > raw.size())
            return std::nullopt;
        SmbiosEntry entry{raw.substr(0, length), {}};
        std::string_view rest = raw.substr(length);
        // Strings follow one another, each ended by a NUL, and an empty one closes the set. A last
        // string without its NUL is still taken, then the loop stops.
        while (!rest.empty() && rest.front() != '\0') {
            auto nul = rest.find('\0');
            entry.strings.push_back(rest.substr(0, nul));
            if (nul == std::string_view::npos)
                break;
            rest.remove_prefix(nul + 1);
        }
        return entry;
    }
    bool has(std::size_t offset, std::size_t width) const {
        return offset + width <= formatted.size();
    }
    // Reads a little-endian number: bytes 0x80 0x0C give 0x0C80, which is 3200. Bounds are not
    // checked here, so callers must ask has() first for anything beyond the header.
    std::uint64_t number(std::size_t offset, std::size_t width) const {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i)
            v |= std::uint64_t(static_cast<unsigned char>(formatted[offset + i])) << (8 * i);
        return v;
    }
    std::string text(std::size_t offset) const {
        if (!has(offset, 1))
            return {};
        const auto index = static_cast<unsigned char>(formatted[offset]);
        // String numbers start at 1 and 0 means no string. A number past the end of the set also
        // gives empty text.
        if (index == 0 || index > strings.size())
            return {};
        return field_text(strings[index - 1]);
    }
};

// A speed word (MT/s), with its 32-bit extension when the word says so.
std::optional<std::uint64_t> smbios_speed(const SmbiosEntry& e, std::size_t offset,
                                          std::size_t extended_offset) {
    if (!e.has(offset, 2))
        return std::nullopt;
    std::uint64_t v = e.number(offset, 2);
    // 0xFFFF points to the 32-bit field, whose top bit is masked off. In an older, shorter entry
    // that field is out of range, so v stays 0xFFFF and counts as unknown below.
    if (v == 0xFFFF && e.has(extended_offset, 4))
        v = e.number(extended_offset, 4) & 0x7FFFFFFF;
    if (v == 0 || v == 0xFFFF)
        return std::nullopt;
    return v;
}

// SMBIOS memory type names as dmidecode prints them, back to their codes.
constexpr std::array<std::pair<std::string_view, int>, 10> kMemoryTypeNames{{
    {"DDR", 20},
    {"DDR2", 21},
    {"DDR3", 24},
    {"DDR4", 26},
    {"LPDDR", 27},
    {"LPDDR2", 28},
    {"LPDDR3", 29},
    {"LPDDR4", 30},
    {"DDR5", 34},
    {"LPDDR5", 35},
}};

// "16 GB", "16384 MB", "512 kB" in bytes.
std::optional<std::uint64_t> dmidecode_size(std::string_view value) {
    auto blank = value.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    auto number = parse_u64(value.substr(0, blank));
    if (!number)
        return std::nullopt;
    std::string_view unit = value.substr(blank + 1);
    // Each unit is a power of 1024 written as a shift, so "16 GB" becomes 16 << 30 = 17179869184.
    // The match is exact; any other spelling gives -1 and no size.
    int shift = unit == "bytes" ? 0
                : unit == "kB"  ? 10
                : unit == "MB"  ? 20
                : unit == "GB"  ? 30
                : unit == "TB"  ? 40
                                : -1;
    // The sign test has to come first, since shifting by -1 is undefined. The second half refuses
    // numbers whose high bits would be lost.
    if (shift < 0 || *number > (UINT64_MAX >> shift))
        return std::nullopt;
    return *number << shift;
}

// "3200 MT/s" or "3200 MHz".
std::optional<std::uint64_t> dmidecode_speed(std::string_view value) {
    auto blank = value.find(' ');
    // Without a blank the whole text is parsed, so "Unknown" fails and gives nothing. The unit
    // itself is not looked at.
    auto v = parse_u64(value.substr(0, blank));
    return v && *v > 0 ? v : std::nullopt;
}

// The "Key: Value" members of each block of dmidecode output whose heading
// line is `heading`.
std::vector<std::map<std::string, std::string, std::less<>>>
dmidecode_blocks(std::string_view text, std::string_view heading) {
    std::vector<std::map<std::string, std::string, std::less<>>> blocks;
    bool inside = false;
    for (auto line : split_text_lines(text)) {
        // An unindented line is either a heading or something like "Handle 0x0041, ...". Each one
        // closes the block before it, and only an exact heading opens a new one.
        if (!line.empty() && line.front() != '\t' && line.front() != ' ') {
            inside = trim_white_space(line) == heading;
            if (inside)
                blocks.emplace_back();
            continue;
        }
        if (!inside)
            continue;
        auto trimmed = trim_white_space(line);
        auto colon = trimmed.find(':');
        if (colon == std::string_view::npos)
            continue;
        // blocks.back() exists here because `inside` is set only together with a new block.
        // emplace keeps the first value when a key repeats, and the first colon splits the line,
        // so values may hold colons.
        blocks.back().emplace(std::string(trim_white_space(trimmed.substr(0, colon))),
                              field_text(trimmed.substr(colon + 1)));
    }
    return blocks;
}

std::string member(const std::map<std::string, std::string, std::less<>>& block,
                   std::string_view key) {
    // The maps use std::less<>, which lets find take a string_view without building a string.
    auto it = block.find(key);
    return it == block.end() ? std::string() : it->second;
}

// The raw SMBIOS entries of one type, in instance order.
std::vector<std::string> smbios_entries(const ProbeEnv& env, int type) {
    std::vector<std::string> out;
    for (int instance = 0; instance < 64; ++instance) {
        auto raw = read_probe_file(env,
                                   "sys/firmware/dmi/entries/" + std::to_string(type) + "-" +
                                       std::to_string(instance) + "/raw",
                                   64 * 1024);
        // Instances are expected to be numbered without gaps: the first unreadable one ends the
        // list. If that is instance 0, the result is empty and callers turn to dmidecode.
        if (!raw)
            break;
        out.push_back(std::move(*raw));
    }
    return out;
}

// --- video controllers -------------------------------------------------------

struct PciNames {
    std::string vendor;
    std::string device;
};

std::map<std::string, PciNames> lspci_names(const ProbeEnv& env) {
    std::map<std::string, PciNames> names;
    // -D prints the PCI domain in the slot, as in "0000:01:00.0". That is how the sysfs
    // directories are named, so video_controller_lines can look names up by directory.
    auto text = run_probe_command(env, "lspci", {"-Dvmm"});
    if (!text)
        return names;
    std::string slot;
    PciNames current;
    // Stores the record under its slot and resets both variables, so a vendor or device cannot
    // carry over into the next record. Calling it with no slot is harmless, which covers repeated
    // blank lines.
    auto flush = [&] {
        if (!slot.empty())
            names[slot] = current;
        slot.clear();
        current = {};
    };
    for (auto line : split_text_lines(*text)) {
        if (trim_white_space(line).empty()) {
            flush();
            continue;
        }
        // The first colon ends the key; the slot value has colons of its own that must stay.
        auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        auto key = line.substr(0, colon);
        auto value = field_text(line.substr(colon + 1));
        if (key == "Slot")
            slot = value;
        else if (key == "Vendor")
            current.vendor = value;
        else if (key == "Device")
            current.device = value;
    }
    // run_probe_command trims the output, so no blank line follows the last record and it has to
    // be stored here.
    flush();
    return names;
}

std::string_view short_vendor(std::string_view vendor_id) {
    // The ids must be lower case and without "0x", the form hex_attribute returns. Other vendors
    // give an empty view, and the caller then uses the lspci name.
    if (vendor_id == "10de")
        return "NVIDIA";
    if (vendor_id == "1002" || vendor_id == "1022")
        return "AMD";
    if (vendor_id == "8086")
        return "Intel";
    if (vendor_id == "106b")
        return "Apple";
    return {};
}

// "0x10de\n" -> "10de"
std::string hex_attribute(const ProbeEnv& env, const std::string& dir, std::string_view name) {
    auto text = read_probe_file(env, dir + "/" + std::string(name), 4096);
    if (!text)
        return {};
    std::string_view v = trim_white_space(*text);
    if (v.substr(0, 2) == "0x")
        v.remove_prefix(2);
    std::string out(v);
    // Lower case makes the ids comparable with the constants in short_vendor; the device path
    // turns them back to upper case.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The marketing name lspci keeps in the last brackets of a device text:
// "GA106 [GeForce RTX 3060]" -> "GeForce RTX 3060".
std::string_view bracketed(std::string_view device) {
    auto close = device.rfind(']');
    auto open = device.rfind('[', close);
    // The last test also refuses empty brackets. In "GA106 [GeForce RTX 3060]" open is 6 and close
    // is 23, so 16 characters starting at 7 are returned, as a view into `device`.
    if (close == std::string_view::npos || open == std::string_view::npos || close <= open + 1)
        return {};
    return device.substr(open + 1, close - open - 1);
}

} // namespace

ProbeEnv ProbeEnv::from_process() {
    ProbeEnv env;
    const char* path = std::getenv("PATH");
    // The fixed list applies only when PATH is not set at all; a PATH that is set but empty stays
    // empty and finds no program.
    env.search_path = path ? path : "/usr/local/bin:/usr/bin:/bin";
    return env;
}

std::string_view trim_white_space(std::string_view text) {
    // Removes one whole character per turn, of one to three bytes, until none is left at that end.
    // Text of nothing but white space ends up empty.
    while (auto n = white_space_at(text))
        text.remove_prefix(n);
    while (auto n = white_space_before_end(text))
        text.remove_suffix(n);
    return text;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t start = 0, at = 0;
    while (at < text.size()) {
        // `start` marks where the current token begins and moves past each blank, so a run of
        // blanks gives no empty tokens. Going byte by byte cannot split a UTF-8 character, because
        // the patterns all begin with a byte that never continues one.
        if (auto n = white_space_at(text.substr(at))) {
            if (at > start)
                tokens.push_back(text.substr(start, at - start));
            at += n;
            start = at;
        } else {
            ++at;
        }
    }
    if (at > start)
        tokens.push_back(text.substr(start, at - start));
    return tokens;
}

std::optional<fs::path> find_in_search_path(std::string_view search_path,
                                            std::string_view program) {
    auto executable = [](const fs::path& p) {
        struct stat st {};
        // The regular-file test is needed because directories usually pass the X_OK check too.
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
    };
    if (program.empty())
        return std::nullopt;
    // A name with a slash is taken as a path and the search list is ignored, as a shell does.
    if (program.find('/') != std::string_view::npos) {
        fs::path p(program);
        return executable(p) ? std::optional<fs::path>(p) : std::nullopt;
    }
    while (true) {
        auto colon = search_path.find(':');
        std::string_view dir = search_path.substr(0, colon);
        // Empty entries, which a shell would read as the current directory, are skipped.
        if (!dir.empty()) {
            fs::path candidate = fs::path(dir) / program;
            if (executable(candidate))
                return candidate;
        }
        if (colon == std::string_view::npos)
            return std::nullopt;
        search_path.remove_prefix(colon + 1);
    }
}

std::optional<std::string> run_probe_command(const ProbeEnv& env, std::string_view program,
                                             const std::vector<std::string>& args,
                                             std::string_view label) {
    auto resolved = find_in_search_path(env.search_path, program);
    if (!resolved)
        return std::nullopt;
    ProcessCommand command;
    command.program = resolved->string();
    command.args = args;
    // The child gets the same search path that found the program, so anything it starts by name is
    // looked up in the same places.
    command.env_set["PATH"] = env.search_path;
    auto output =
        run_process_with_timeout(std::move(command), env.limit, label.empty() ? program : label);
    // Output counts only from a run that ended in time with exit code 0. Text printed before a
    // failure is dropped, so callers cannot mistake half an answer for a full one.
    if (!output || output->timed_out || output->exit_code != 0)
        return std::nullopt;
    auto text = decode_process_output(output->stdout_bytes);
    if (!text)
        return std::nullopt;
    auto trimmed = trim_white_space(*text);
    // Blank output is the same as no output to callers, so a returned text is never empty.
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> read_probe_file(const ProbeEnv& env, std::string_view relative,
                                           std::size_t cap) {
    // `relative` must not begin with a slash: joining an absolute path with operator/ discards
    // env.root.
    fs::path path = env.root / relative;
    // O_NONBLOCK keeps open from waiting for a writer if the path is a FIFO; the type check that
    // follows then turns it away.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    // Checks the opened descriptor and not the path, so the file tested is the file read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string data;
    char buffer[8192];
    bool ok = true;
    // Reads until end of file instead of relying on st_size, which is 0 for many files under
    // /proc.
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
        // A file over the cap gives nothing instead of a cut text that might parse wrongly.
        // Exactly `cap` bytes are still accepted.
        if (data.size() > cap) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return data;
}

// --- system facts ------------------------------------------------------------

std::optional<std::string> os_version_text(std::string_view os_release,
                                           std::string_view kernel_release) {
    std::string name, version;
    for (auto line : split_text_lines(os_release)) {
        auto eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        auto key = line.substr(0, eq);
        std::string_view value = trim_white_space(line.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // A repeated key overwrites the earlier value, so the last one counts.
        if (key == "NAME")
            name = field_text(value);
        else if (key == "VERSION_ID")
            version = field_text(value);
    }
    std::string distribution = name;
    if (!version.empty())
        distribution += (distribution.empty() ? "" : " ") + version;
    std::string kernel = field_text(kernel_release);
    // The order of these cases matters: past them both parts are known, and the text reads like
    // "Arch Linux (6.9.1)".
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
        // The key is padded with a tab in /proc/cpuinfo, hence the trim before comparing.
        if (trim_white_space(line.substr(0, colon)) != "model name")
            continue;
        std::string_view brand = line.substr(colon + 1);
        brand = brand.substr(0, brand.find('\0'));
        // The check covers the text up to the first NUL; bytes after that cannot spoil the brand.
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
        // Counts only lines whose whole key is "processor", one for each logical processor, so
        // hardware threads count separately.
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
        // Cuts off the unit: "24682084 kB" is parsed as 24682084 and then shifted from KiB to
        // bytes.
        auto kib = parse_u64(rest.substr(0, blank));
        if (!kib || *kib > (UINT64_MAX >> 10))
            return 0;
        return *kib << 10;
    }
    return 0;
}

SystemFacts read_system_facts(const ProbeEnv& env) {
    SystemFacts facts;
    auto os_release = read_probe_file(env, "etc/os-release", 64 * 1024);
    if (!os_release)
        os_release = read_probe_file(env, "usr/lib/os-release", 64 * 1024);
    auto kernel = read_probe_file(env, "proc/sys/kernel/osrelease", 4096);
    // An unreadable file is passed as empty text, so either half of the version can still stand
    // alone.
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
    const std::uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    const std::uint64_t blocks = st.f_bavail;
    // Division tests for overflow before the product is formed; a value that would wrap is
    // reported as the maximum.
    if (unit && blocks > UINT64_MAX / unit)
        return UINT64_MAX;
    return blocks * unit;
}

// --- memory modules ----------------------------------------------------------

std::optional<std::string> memory_line_from_smbios(std::string_view raw) {
    auto entry = SmbiosEntry::read(raw);
    // Requiring offset 0x12 also covers the size at 0x0C, which is read below without its own
    // check. Fields beyond that are checked where they are read.
    if (!entry || entry->number(0, 1) != 17 || !entry->has(0x12, 1))
        return std::nullopt;
    const std::uint64_t size = entry->number(0x0C, 2);
    std::uint64_t bytes = 0;
    if (size == 0 || size == 0xFFFF)
        return std::nullopt; // empty slot, or a size the firmware does not know
    // Full size is then a 31-bit count of MiB at 0x1C: 65536 << 20 = 68719476736 bytes. This test
    // has to come before the plain MiB case, or the marker would read as 32767 MiB.
    if (size == 0x7FFF) {
        if (!entry->has(0x1C, 4))
            return std::nullopt;
        bytes = (entry->number(0x1C, 4) & 0x7FFFFFFF) << 20;
    } else if (size & 0x8000) {
        bytes = (size & 0x7FFF) << 10;
    } else {
        bytes = size << 20;
    }
    // The configured speed precedes the rated one in the line although its offset is higher.
    // Unknown values become empty columns, so positions do not move.
    return join_fields({
        std::to_string(bytes),
        optional_number(smbios_speed(*entry, 0x20, 0x58)),
        optional_number(smbios_speed(*entry, 0x15, 0x54)),
        entry->text(0x17),
        entry->text(0x1A),
        entry->text(0x10),
        std::to_string(entry->number(0x12, 1)),
    });
}

std::string memory_lines_from_dmidecode(std::string_view text) {
    std::string lines;
    for (const auto& block : dmidecode_blocks(text, "Memory Device")) {
        auto bytes = dmidecode_size(member(block, "Size"));
        // "No Module Installed" has no leading number, so empty slots drop out here.
        if (!bytes || *bytes == 0)
            continue;
        std::string type;
        for (auto [name, code] : kMemoryTypeNames) {
            // Only an exact name gives a code, so "DDR4" becomes 26 and "Unknown" leaves the
            // column empty. The raw path differs: it writes the type number whatever it is.
            if (member(block, "Type") == name)
                type = std::to_string(code);
        }
        std::string configured = member(block, "Configured Memory Speed");
        // dmidecode versions differ in what they call this value, so the second key is tried when
        // the first is absent.
        if (configured.empty())
            configured = member(block, "Configured Clock Speed");
        if (!lines.empty())
            lines += '\n';
        lines += join_fields({
            std::to_string(*bytes),
            optional_number(dmidecode_speed(configured)),
            optional_number(dmidecode_speed(member(block, "Speed"))),
            member(block, "Manufacturer"),
            member(block, "Part Number"),
            member(block, "Locator"),
            type,
        });
    }
    return lines;
}

std::optional<std::string> memory_module_lines(const ProbeEnv& env) {
    std::string lines;
    for (const auto& raw : smbios_entries(env, 17)) {
        if (auto line = memory_line_from_smbios(raw)) {
            if (!lines.empty())
                lines += '\n';
            lines += *line;
        }
    }
    // dmidecode runs when the raw entries gave no line, which includes entries that were readable
    // but described only empty slots.
    if (lines.empty()) {
        if (auto text = run_probe_command(env, "dmidecode", {"-t", "17"}))
            lines = memory_lines_from_dmidecode(*text);
    }
    if (lines.empty())
        return std::nullopt;
    return lines;
}

// --- motherboard -------------------------------------------------------------

MemoryArrayFacts memory_array_from_smbios(std::string_view raw) {
    MemoryArrayFacts facts;
    auto entry = SmbiosEntry::read(raw);
    // A wrong type or a short entry returns facts with both members unset.
    if (!entry || entry->number(0, 1) != 16 || !entry->has(0x07, 4))
        return facts;
    std::uint64_t kib = entry->number(0x07, 4);
    // This marker means that the capacity is in the 8-byte field at 0x0F. If the entry is too
    // short for it, the capacity stays unset but the device count is still read.
    if (kib == 0x80000000) {
        if (entry->has(0x0F, 8))
            facts.max_capacity_kib = entry->number(0x0F, 8) >> 10; // extended form is in bytes
    } else {
        facts.max_capacity_kib = kib;
    }
    if (entry->has(0x0D, 2))
        facts.devices = static_cast<std::uint32_t>(entry->number(0x0D, 2));
    return facts;
}

MemoryArrayFacts memory_array_from_dmidecode(std::string_view text) {
    MemoryArrayFacts facts;
    auto blocks = dmidecode_blocks(text, "Physical Memory Array");
    if (blocks.empty())
        return facts;
    // Only the first array is used, as on the raw path. "128 GB" is 137438953472 bytes, and >> 10
    // makes it 134217728 KiB.
    if (auto bytes = dmidecode_size(member(blocks.front(), "Maximum Capacity")))
        facts.max_capacity_kib = *bytes >> 10;
    if (auto devices = parse_u64(member(blocks.front(), "Number Of Devices")))
        if (*devices <= UINT32_MAX)
            facts.devices = static_cast<std::uint32_t>(*devices);
    return facts;
}

std::optional<std::string> motherboard_line(const ProbeEnv& env) {
    auto dmi = [&](std::string_view name) {
        auto text = read_probe_file(env, "sys/class/dmi/id/" + std::string(name), 4096);
        return text ? field_text(*text) : std::string();
    };
    MemoryArrayFacts array;
    auto entries = smbios_entries(env, 16);
    // An existing raw entry settles the source: dmidecode is not run even if that entry yields no
    // facts.
    if (!entries.empty()) {
        array = memory_array_from_smbios(entries.front());
    } else if (auto text = run_probe_command(env, "dmidecode", {"-t", "16"})) {
        array = memory_array_from_dmidecode(*text);
    }
    std::vector<std::string> fields{
        dmi("board_vendor"),
        dmi("board_name"),
        dmi("board_version"),
        dmi("bios_version"),
        optional_number(array.max_capacity_kib),
        array.devices ? std::to_string(*array.devices) : std::string(),
    };
    // A line of bare separators would look like a known board, so all-empty fields give nothing.
    // One known field is enough for a line.
    if (std::all_of(fields.begin(), fields.end(), [](const auto& f) { return f.empty(); }))
        return std::nullopt;
    return join_fields(fields);
}

// --- video controllers -------------------------------------------------------

std::optional<std::string> video_controller_lines(const ProbeEnv& env) {
    std::vector<std::string> slots;
    std::error_code ec;
    // Passing ec keeps the iterator from throwing. A missing directory leaves the list empty, and
    // the function returns nothing.
    for (fs::directory_iterator it(env.root / "sys/bus/pci/devices", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string slot = it->path().filename().string();
        // PCI base class 03 is a display controller: "0x030000" is read as "030000" and matches.
        if (hex_attribute(env, "sys/bus/pci/devices/" + slot, "class").substr(0, 2) == "03")
            slots.push_back(slot);
    }
    if (slots.empty())
        return std::nullopt;
    // Directory order is unspecified; sorting gives the same line order on each run. lspci is
    // started only after a controller has been found.
    std::sort(slots.begin(), slots.end());
    auto names = lspci_names(env);

    std::string lines;
    for (const auto& slot : slots) {
        const std::string dir = "sys/bus/pci/devices/" + slot;
        const std::string vendor_id = hex_attribute(env, dir, "vendor");
        const std::string device_id = hex_attribute(env, dir, "device");
        std::string vendor(short_vendor(vendor_id));
        std::string name;
        auto named = names.find(slot);
        if (named != names.end()) {
            std::string_view marketing = bracketed(named->second.device);
            // The short vendor name is preferred over the long lspci one. For vendor 10de, "GA106
            // [GeForce RTX 3060]" becomes "NVIDIA GeForce RTX 3060"; without brackets the full
            // device text is used.
            std::string maker = vendor.empty() ? named->second.vendor : vendor;
            name = marketing.empty() ? named->second.device : std::string(marketing);
            if (!maker.empty())
                name = maker + " " + name;
            if (vendor.empty())
                vendor = named->second.vendor;
        }
        // Without an lspci name the ids identify the card, as in "Intel [8086:1234]", or "PCI
        // [...]" when the vendor has no name either.
        if (trim_white_space(name).empty())
            name = (vendor.empty() ? std::string("PCI") : vendor) + " [" + vendor_id + ":" +
                   device_id + "]";

        std::string memory;
        // Not every driver offers this file; when it is missing or not a plain number the column
        // stays empty.
        if (auto vram = read_probe_file(env, dir + "/mem_info_vram_total", 4096))
            if (auto bytes = parse_u64(trim_white_space(*vram)))
                memory = std::to_string(*bytes);

        std::string driver_version;
        fs::path driver_link = env.root / dir / "driver";
        // The link's last component names the driver, and the module directory is looked up under
        // the same name. No bound driver, or a module without a version file, leaves the version
        // empty.
        auto target = fs::read_symlink(driver_link, ec);
        if (!ec) {
            auto version =
                read_probe_file(env, "sys/module/" + target.filename().string() + "/version", 4096);
            if (version)
                driver_version = field_text(*version);
        }

        std::string device_path = "PCI\\VEN_" + upper(vendor_id) + "&DEV_" + upper(device_id);
        const std::string sub_vendor = hex_attribute(env, dir, "subsystem_vendor");
        const std::string sub_device = hex_attribute(env, dir, "subsystem_device");
        // The subsystem part is written only when both ids are known, device before vendor: device
        // 87f3 and vendor 1043 give "&SUBSYS_87F31043".
        if (!sub_vendor.empty() && !sub_device.empty())
            device_path += "&SUBSYS_" + upper(sub_device + sub_vendor);
        const std::string revision = hex_attribute(env, dir, "revision");
        if (!revision.empty())
            device_path += "&REV_" + upper(revision);

        if (!lines.empty())
            lines += '\n';
        // The fourth column is always empty, but its place must stay so that the device path and
        // vendor keep their positions.
        lines += join_fields({field_text(name), memory, driver_version, "", field_text(device_path),
                              field_text(vendor)});
    }
    return lines;
}

} // namespace kelvanor
