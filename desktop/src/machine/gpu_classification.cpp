/*
 * Turns the strings that hardware tools report into numbers, whole GiB and fixed labels. Number
 * readers clean or trim the text first and then demand that all of it parses, so a partly numeric
 * string gives nothing instead of a wrong value. Name rules search a lowered copy for substrings,
 * and where tests are chained the first match wins, which makes their order part of the rule. The
 * functions keep no state between calls, and the labels they return as views point to literals, so
 * they outlive the local copies.
 */
#include "machine/gpu_classification.hpp"

#include "core/plain_text.hpp"
#include "core/unicode_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace kelvanor {
namespace {

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& parts) {
    for (auto part : parts) {
        if (contains(text, part))
            return true;
    }
    return false;
}

// One leading "+" is dropped because from_chars does not accept it. "+" alone and "++5" give
// nothing, and so does "4294967296" read as 32 bits, where from_chars reports a range error.
template <class T> std::optional<T> parse_plain(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    T value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::string ascii_lower_text(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::optional<std::string> clean_hardware_text(std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty())
        return std::nullopt;
    static constexpr std::array<std::string_view, 6> kPlaceholders{
        "n/a", "other", "unknown", "not specified", "[not supported]", "to be filled by o.e.m."};
    // The folded copy serves the comparison only, and the caller gets the original case back. The
    // whole text must match: " N/A " is absent, but "Unknown device" is kept.
    const std::string folded = ascii_lower_text(trimmed);
    for (auto placeholder : kPlaceholders) {
        if (folded == placeholder)
            return std::nullopt;
    }
    return std::string(trimmed);
}

std::optional<std::uint32_t> parse_plain_u32(std::string_view text) {
    return parse_plain<std::uint32_t>(text);
}

std::optional<std::uint64_t> parse_plain_u64(std::string_view text) {
    return parse_plain<std::uint64_t>(text);
}

std::optional<std::uint32_t> hardware_text_to_u32(std::string_view text) {
    auto cleaned = clean_hardware_text(text);
    return cleaned ? parse_plain_u32(*cleaned) : std::nullopt;
}

std::optional<double> hardware_text_to_f64(std::string_view text) {
    auto cleaned = clean_hardware_text(text);
    if (!cleaned)
        return std::nullopt;
    std::string_view number = *cleaned;
    // The cleaned text is never empty, so front() is valid. The second sign check is needed
    // because from_chars accepts a minus, and "+-5" would otherwise read as -5.
    if (number.front() == '+') {
        number.remove_prefix(1);
        if (number.empty() || number.front() == '-' || number.front() == '+')
            return std::nullopt;
    }
    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A value that is not finite would be written as null: treat it as absent.
    if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::uint32_t bytes_to_gib(std::uint64_t bytes) {
    constexpr std::uint64_t kGib = 1ull << 30;
    // Halves away from zero without going through a double, exact for every
    // 64-bit count.
    const std::uint64_t whole = bytes / kGib + (bytes % kGib >= kGib / 2 ? 1 : 0);
    return whole > std::numeric_limits<std::uint32_t>::max()
               ? std::numeric_limits<std::uint32_t>::max()
               : static_cast<std::uint32_t>(whole);
}

std::uint32_t mib_to_gib(std::uint64_t mib) {
    // 8188 MiB is 7 GiB with 1020 left over, which rounds up to 8.
    const std::uint64_t whole = mib / 1024 + (mib % 1024 >= 512 ? 1 : 0);
    return whole > std::numeric_limits<std::uint32_t>::max()
               ? std::numeric_limits<std::uint32_t>::max()
               : static_cast<std::uint32_t>(whole);
}

bool is_ignored_display_adapter(std::string_view name) {
    const std::string lowered = ascii_lower_text(name);
    // Compared whole, unlike the list below, so an adapter that merely has "name" somewhere in its
    // name is kept.
    if (lowered == "name")
        return true;
    static constexpr std::array<std::string_view, 9> kIgnored{
        "microsoft basic", "basic render", "remote display", "remote desktop", "virtual",
        "vmware",          "virtualbox",   "citrix",         "parsec"};
    return contains_any(lowered, kIgnored);
}

// Adds a brand base, a generation bonus and small corrections. "rtx 4090 laptop gpu" gets 80 + 12
// + 2 = 94, and "radeon rx 7900" gets 60 + 12 = 72, still below a bare 80.
std::uint8_t gpu_adapter_score(std::string_view name) {
    const std::string n = ascii_lower_text(name);
    int score = 0;
    if (contains_any(n, std::array<std::string_view, 6>{"nvidia", "geforce", "rtx", "gtx", "quadro",
                                                        "tesla"}))
        score = 80;
    else if (contains(n, "amd") || contains(n, "radeon"))
        score = 60;
    else if (contains(n, "intel") || contains(n, "arc"))
        score = 30;

    if (contains(n, "rtx 50") || contains(n, "rtx 40") || contains(n, "rx 79"))
        score += 12;
    else if (contains(n, "rtx 30") || contains(n, "rx 78") || contains(n, "rx 77"))
        score += 10;
    else if (contains(n, "rtx 20") || contains(n, "gtx") || contains(n, "rx 6"))
        score += 6;

    // These forms are stricter than the plain "arc" above, which also matches inside longer words.
    if (contains(n, " arc ") || contains(n, "arc(tm)") || contains(n, "arc graphics"))
        score += 8;
    // Integrated graphics lose 8 points, with a floor of 0 so that the cast at the end cannot
    // wrap.
    if (contains(n, "uhd graphics") || contains(n, "iris") || contains(n, "radeon(tm) graphics"))
        score = score >= 8 ? score - 8 : 0;
    if (contains(n, "laptop gpu") || contains(n, "super") || contains(n, " ti"))
        score += 2;
    return static_cast<std::uint8_t>(score);
}

std::string_view gpu_vendor_from_name(std::string_view name) {
    const std::string n = unicode_lower(name);
    if (contains(n, "nvidia") || contains(n, "rtx") || contains(n, "gtx"))
        return "NVIDIA";
    if (contains(n, "amd") || contains(n, "radeon"))
        return "AMD";
    // Two-character marks such as "m3" can turn up inside other model names, so this test has to
    // stay below the two brand tests above it.
    if (contains_any(n, std::array<std::string_view, 5>{"apple", "m1", "m2", "m3", "m4"}))
        return "Apple";
    if (contains(n, "intel") || contains(n, "arc"))
        return "Intel";
    return "Unknown";
}

std::string_view gpu_ai_tier(std::string_view name) {
    const std::string n = unicode_lower(name);
    // Model numbers match anywhere in the name, so variants of a model share its tier. A number in
    // none of the lists, such as 3080, ends as "unknown".
    if (contains_any(n, std::array<std::string_view, 3>{"4090", "5090", "3090"}))
        return "high-end";
    if (contains_any(n, std::array<std::string_view, 4>{"4070", "4080", "5070", "5080"}))
        return "performance";
    if (contains_any(n, std::array<std::string_view, 3>{"3060", "4060", "5060"}))
        return "entry-local-ai";
    if (contains_any(n, std::array<std::string_view, 7>{"apple", "m3", "m4", "strix halo",
                                                        "ryzen ai max", "radeon 8060s",
                                                        "radeon 8050s"}))
        return "unified-memory";
    return "unknown";
}

AdapterMemory vram_from_adapter_ram(std::string_view text) {
    auto bytes = parse_plain_u64(trim_white_space(text));
    if (!bytes || *bytes == 0)
        return {std::nullopt, "not_reported"};
    // The largest value accepted here, 3'999'999'999, is 3 GiB plus more than half of another and
    // so gives 4.
    if (*bytes <= 3'999'999'999ull)
        return {bytes_to_gib(*bytes), "estimated_win32_adapter_ram"};
    // From here to the largest 32-bit number the field may simply have hit its limit, so no size
    // is given. Above it, 8'589'934'592 gives 8.
    if (*bytes <= 4'294'967'295ull)
        return {std::nullopt, "unknown_win32_32bit_limit"};
    return {bytes_to_gib(*bytes), "reported_nonstandard_64bit"};
}

} // namespace kelvanor
