/*
 * Derives a stable key and a readable name for a machine from its hardware facts, and decides
 * whether it counts as a unified-memory machine. The key is made by writing the facts into a byte
 * stream and hashing that stream with SipHash-1-3.
 */
#include "machine/machine_identity.hpp"

#include "core/unicode_text.hpp"
#include "machine/gpu_classification.hpp"

#include <array>
#include <cstdio>

namespace kelvanor {
namespace {

// The shift must be from 1 to 63, as a shift by 64 is undefined. The calls below use 13 to 32.
constexpr std::uint64_t rotl(std::uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

struct SipState {
    std::uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
};

// Reads bytes in a fixed order, so the hash doesn't depend on the processor's byte order. At most
// 8 bytes fit.
std::uint64_t load_le(const unsigned char* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v |= std::uint64_t(p[i]) << (8 * i);
    return v;
}

void append_le(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The leading 1 or 0 separates an empty text from an absent one. The closing 0xFF, a byte that
// UTF-8 text can't contain, keeps "ab" + "c" apart from "a" + "bc".
void append_text(std::string& out, const std::optional<std::string>& text) {
    if (!text) {
        append_le(out, 0, 8);
        return;
    }
    append_le(out, 1, 8);
    out += *text;
    out.push_back(static_cast<char>(0xFF));
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

} // namespace

std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
    SipState s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
               k1 ^ 0x7465646279746573ull};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t full = bytes.size() / 8 * 8;
    for (std::size_t i = 0; i < full; i += 8) {
        const std::uint64_t m = load_le(data + i, 8);
        s.v3 ^= m;
        s.round();
        s.v0 ^= m;
    }
    // The last word holds the 0 to 7 leftover bytes, with the length modulo 256 in its top byte.
    // For 20 bytes, 16 go through the loop and 4 end up here.
    const std::uint64_t last =
        (std::uint64_t(bytes.size() & 0xFF) << 56) | load_le(data + full, bytes.size() - full);
    s.v3 ^= last;
    s.round();
    s.v0 ^= last;
    s.v2 ^= 0xFF;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// Field order, tags and widths are all part of the key, so changing any of them gives the same
// machine a new key.
std::string machine_key(const MachineKeyFacts& facts) {
    std::string stream;
    append_text(stream, facts.os_name);
    append_text(stream, facts.os_version);
    append_text(stream, facts.cpu_name);
    append_text(stream, facts.gpu_name);
    append_le(stream, 1, 8);
    append_le(stream, facts.ram_gb, 4);
    if (facts.vram_gb) {
        append_le(stream, 1, 8);
        append_le(stream, *facts.vram_gb, 4);
    } else {
        append_le(stream, 0, 8);
    }
    // Sixteen hex digits, padded with zeros, and the closing null.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(siphash13(stream)));
    return "local-" + std::string(hex);
}

std::string machine_display_name(const std::optional<std::string>& cpu_name,
                                 const std::optional<std::string>& gpu_name) {
    if (cpu_name && gpu_name)
        return *cpu_name + " / " + *gpu_name;
    if (cpu_name)
        return *cpu_name;
    if (gpu_name)
        return *gpu_name;
    return "Machine IA locale";
}

bool unified_memory(const std::optional<std::string>& cpu_name,
                    const std::optional<std::string>& gpu_name, std::uint32_t ram_gb,
                    std::optional<std::uint32_t> vram_gb) {
    const std::string text = unicode_lower(cpu_name.value_or("") + " " + gpu_name.value_or(""));
    static constexpr std::array<std::string_view, 5> kMarkers{
        "strix halo", "ryzen ai max", "ai max+", "radeon 8060s", "radeon 8050s"};
    bool marked = false;
    for (auto marker : kMarkers)
        marked = marked || contains(text, marker);
    // A marker alone isn't enough. With 64 GB of RAM, a marked machine passes with absent or 16 GB
    // VRAM, but not with 24.
    return marked && ram_gb >= 32 && (!vram_gb || *vram_gb <= 16);
}

} // namespace kelvanor
