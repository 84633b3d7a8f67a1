/*
 * Checks key derivation, signing and verification against published vectors, then feeds in altered
 * scalars and key encodings that must be refused. The inputs are hex text which the two helpers
 * turn into bytes. The later tests reuse the first vector, whose message is empty, as their
 * genuine signature.
 */
#include "core/ed25519.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// Takes two digits at a time, so "af82" gives the bytes af 82 and an empty text gives no bytes; an
// odd last digit is dropped.
std::string from_hex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

// EXPECT_EQ only records a wrong length and goes on, so the copy is capped at the shorter of the
// two sizes and any rest stays zero.
template <std::size_t N> std::array<std::uint8_t, N> array_from_hex(std::string_view hex) {
    const std::string bytes = from_hex(hex);
    std::array<std::uint8_t, N> out{};
    EXPECT_EQ(bytes.size(), N);
    std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
    return out;
}

// All fields are hex. The signature is 64 bytes: the point R in the first 32 and the scalar S in
// the last 32, low byte first.
struct Vector {
    const char* seed;
    const char* public_key;
    const char* message;
    const char* signature;
};

// RFC 8032, section 7.1, tests 1 to 3.
const Vector kRfcVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
     "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
     "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
     "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

// Ed25519 signatures are deterministic, so signing can be compared byte for byte with the vector
// and not just verified.
TEST(Ed25519, ReproducesTheRfcVectors) {
    for (const auto& v : kRfcVectors) {
        const std::string seed = from_hex(v.seed);
        const std::string message = from_hex(v.message);
        const auto public_key = array_from_hex<32>(v.public_key);
        const auto signature = array_from_hex<64>(v.signature);
        EXPECT_EQ(ed25519_public_key(seed), public_key) << v.seed;
        EXPECT_EQ(ed25519_sign(seed, message), signature) << v.seed;
        EXPECT_TRUE(ed25519_public_key_is_valid(public_key));
        EXPECT_TRUE(ed25519_verify(public_key, message, signature)) << v.seed;
        // The added letter makes a different message even for the first vector, where the original
        // is empty.
        EXPECT_FALSE(ed25519_verify(public_key, message + "x", signature)) << v.seed;
    }
    // Seeds one byte too short and one too long lie on either side of the accepted 32.
    EXPECT_EQ(ed25519_public_key(std::string(31, 'a')), std::nullopt);
    EXPECT_EQ(ed25519_sign(std::string(33, 'a'), "m"), std::nullopt);
}

TEST(Ed25519, RefusesASecondSpellingOfTheScalar) {
    const auto& v = kRfcVectors[0];
    const auto public_key = array_from_hex<32>(v.public_key);
    auto signature = array_from_hex<64>(v.signature);
    // S + L is the same scalar mod L, so only the range check refuses it.
    const auto order =
        array_from_hex<32>("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    // Adds the group order to S as 32-byte numbers, low byte first. The first step is 5f + ed =
    // 14c, which stores 4c and carries 1. The last bytes are 0b and 10, so the sum still fits and
    // no carry is lost.
    unsigned carry = 0;
    for (std::size_t i = 0; i < 32; ++i) {
        const unsigned sum = signature[32 + i] + order[i] + carry;
        signature[32 + i] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
    }
    EXPECT_FALSE(ed25519_verify(public_key, "", signature));
}

TEST(Ed25519, PublicKeyCheckRefusesNonCanonicalEncodings) {
    struct Case {
        const char* why;
        const char* key;
        bool valid;
    };
    // The keys are little-endian: the first byte is the lowest, and the top bit of the last is the
    // sign of x. p = 2^255 - 19 therefore reads ed ff ... 7f, and p - 1 with the sign bit reads ec
    // ff ... ff. For y = 1 and y = p - 1, y squared is 1, so x is 0 and the sign bit must be
    // clear.
    const Case cases[] = {
        {"y = 1, the neutral point",
         "0100000000000000000000000000000000000000000000000000000000000000", true},
        {"y = 1 with the sign bit: x = 0 has no negative form",
         "0100000000000000000000000000000000000000000000000000000000000080", false},
        {"y = p - 1 with the sign bit",
         "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", false},
        {"y = p", "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},
        {"y = p + 1, a second spelling of y = 1",
         "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},
        {"y = 2 has no x on the curve",
         "0200000000000000000000000000000000000000000000000000000000000000", false},
        {"y = 3 has an x", "0300000000000000000000000000000000000000000000000000000000000000",
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ed25519_public_key_is_valid(array_from_hex<32>(c.key)), c.valid) << c.why;

    const auto& v = kRfcVectors[0];
    // This key is y = p. ed25519_verify checks the key first and returns before it looks at the
    // signature.
    const auto bad_key =
        array_from_hex<32>("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
    EXPECT_FALSE(ed25519_verify(bad_key, "", array_from_hex<64>(v.signature)));
}

} // namespace
} // namespace kelvanor
