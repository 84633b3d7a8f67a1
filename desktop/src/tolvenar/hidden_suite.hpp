#pragma once
// The hidden suite: the private seeds and check ids sealed once on this PC,
// and its public receipt, the only view of it that leaves the vault. Pure
// functions over JSON values; the vault (hidden_suite_vault) keeps the file.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kHiddenSuiteSchema = "kelvanor.tolvenar_hidden_suite.v1";
inline constexpr std::string_view kHiddenSuiteReceiptSchema =
    "kelvanor.tolvenar_hidden_suite_receipt.v1";
inline constexpr std::string_view kTolvenarContractVersion = "2026-07-12";
inline constexpr std::string_view kTolvenarBenchmarkId = "vodavo-dizu-v1";
inline constexpr std::string_view kTolvenarBenchmarkVersion = "1.0.0-exploratory";
inline constexpr std::size_t kMinHiddenSeeds = 3;
inline constexpr std::size_t kMaxHiddenSeeds = 16;
inline constexpr std::array<std::string_view, 5> kPrivateCheckIds = {
    "seed-boundary-cases",        "path-collision-guards",   "reset-state-purity",
    "mobile-rotation-resilience", "invalid-input-rejection",
};
inline constexpr std::array<std::string_view, 2> kHiddenSuiteReceiptBlockers = {
    "worker_sandbox_not_implemented",
    "isolated_evaluator_not_implemented",
};

// Bytes of entropy a suite of `seed_count` seeds is drawn from: the 32-byte
// nonce, then 8 bytes per seed.
constexpr std::size_t hidden_suite_entropy_bytes(std::size_t seed_count) {
    return seed_count * 8 + 32;
}

// A complete, sealed and validated suite; "Entropie Hidden Suite
// insuffisante." for a count outside 3..16 or a buffer too short for it.
Result<json> generate_hidden_suite(std::span<const std::uint8_t> entropy, std::size_t seed_count,
                                   std::uint64_t created_at_ms);

// "hs-" and the first 24 hex digits of the canonical digest of the identity
// object, over the values exactly as they stand (order and letter case count).
std::string hidden_suite_id(const json& nonce_text, const json& seeds, const json& check_ids);

Result<json> attach_hidden_suite_integrity(json document);
// The verified digest; the messages are "Empreinte " + label + " absente ou
// invalide." and "Empreinte " + label + " incoherente.".
Result<std::string> check_hidden_suite_integrity(const json& document, std::string_view label);

// The first failed check's message, in the fixed order of checks.
Result<void> validate_hidden_suite(const json& suite);
// Validates the suite, then builds its receipt: no seed, check id, nonce or
// path, and no time of its own, so one suite always gives one receipt.
Result<json> hidden_suite_receipt(const json& suite);
Result<void> validate_hidden_suite_receipt(const json& receipt);

// The elements that are non-negative JSON integers, in order; every other
// element (strings, floats such as 100000.0, negatives, null) is skipped.
std::vector<std::uint64_t> collect_unsigned_integers(const json& elements);

} // namespace kelvanor
