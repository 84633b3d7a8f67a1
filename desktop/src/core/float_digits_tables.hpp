#pragma once
// The powers of five the shortest digit search multiplies by, computed by the
// compiler from exact big integers: 5^i cut to its top 125 bits, and 2^j / 5^q
// rounded up with j chosen so that it also holds 125 bits.
#include <array>
#include <bit>
#include <cstdint>

namespace kelvanor::float_digits_tables {

struct Factor {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};

inline constexpr int kFactorBits = 125;

// Bits of 5^e (1 for e = 0), exact for 0 <= e <= 3528.
constexpr int pow5_bits(int e) {
    return static_cast<int>((static_cast<std::uint32_t>(e) * 1217359u) >> 19) + 1;
}

// The largest power reached: 5^325 for the smallest subnormal, 5^-290 for
// the largest double.
inline constexpr int kPowerCount = 326;
inline constexpr int kInversePowerCount = 291;

namespace detail {

// A natural number in little-endian 32-bit words, wide enough for 2^928.
struct Natural {
    static constexpr int kWords = 30;
    std::array<std::uint32_t, kWords> words{};

    constexpr void multiply_small(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (auto& word : words) {
            const std::uint64_t product = std::uint64_t{word} * factor + carry;
            word = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
    }
    constexpr void divide_small(std::uint32_t divisor) {
        std::uint64_t rest = 0;
        for (int i = kWords - 1; i >= 0; --i) {
            const std::uint64_t part = (rest << 32) | words[static_cast<std::size_t>(i)];
            words[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(part / divisor);
            rest = part % divisor;
        }
    }
    constexpr std::uint32_t word(int index) const {
        return index >= 0 && index < kWords ? words[static_cast<std::size_t>(index)] : 0;
    }
    constexpr int bit_length() const {
        for (int index = kWords - 1; index >= 0; --index) {
            if (words[static_cast<std::size_t>(index)] != 0)
                return index * 32 + std::bit_width(words[static_cast<std::size_t>(index)]);
        }
        return 0;
    }
    // The 32 bits from bit `from` up (bits below zero read as zero).
    constexpr std::uint32_t chunk(int from) const {
        const int index = from >= 0 ? from / 32 : -((31 - from) / 32);
        const std::uint64_t pair = std::uint64_t{word(index + 1)} << 32 | word(index);
        return static_cast<std::uint32_t>(pair >> (from - index * 32));
    }
    // The 128 bits from bit `from` up.
    constexpr Factor bits_from(int from) const {
        return {std::uint64_t{chunk(from + 32)} << 32 | chunk(from),
                std::uint64_t{chunk(from + 96)} << 32 | chunk(from + 64)};
    }
};

constexpr std::array<Factor, kPowerCount> powers() {
    std::array<Factor, kPowerCount> out{};
    Natural power;
    power.words[0] = 1;
    for (int i = 0; i < kPowerCount; ++i) {
        out[static_cast<std::size_t>(i)] = power.bits_from(power.bit_length() - kFactorBits);
        power.multiply_small(5);
    }
    return out;
}

constexpr std::array<Factor, kInversePowerCount> inverse_powers() {
    constexpr int kScale = 928; // above every j used
    std::array<Factor, kInversePowerCount> out{};
    Natural quotient; // floor(2^kScale / 5^q)
    quotient.words[kScale / 32] = 1u << (kScale % 32);
    for (int q = 0; q < kInversePowerCount; ++q) {
        const int j = pow5_bits(q) - 1 + kFactorBits;
        Factor f = quotient.bits_from(kScale - j);
        // + 1, carried into the high half
        f.low += 1;
        if (f.low == 0)
            f.high += 1;
        out[static_cast<std::size_t>(q)] = f;
        quotient.divide_small(5);
    }
    return out;
}

// The bit-count formula the search shifts by must be the true one.
constexpr bool pow5_bits_exact() {
    Natural power;
    power.words[0] = 1;
    for (int i = 0; i < kPowerCount; ++i) {
        if (power.bit_length() != pow5_bits(i))
            return false;
        power.multiply_small(5);
    }
    return true;
}
static_assert(pow5_bits_exact());

} // namespace detail

inline constexpr std::array<Factor, kPowerCount> kPowersOfFive = detail::powers();
inline constexpr std::array<Factor, kInversePowerCount> kInversePowersOfFive =
    detail::inverse_powers();

} // namespace kelvanor::float_digits_tables
