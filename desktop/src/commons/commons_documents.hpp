#pragma once
// What every commons document shares: the integrity seal and its check, the
// privacy block, exact member sets and random hex; and the contribution
// document's own check. All pure except `commons_random_hex`.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kCommonsContractVersion = "2026-07-28";
inline constexpr std::string_view kContributionSchema =
    "kelvanor.benchmark_commons.contribution.v1";

// The ten flags of the privacy block, in the order they are checked.
inline constexpr std::string_view kCommonsPrivacyFlags[] = {
    "prompt_included",        "model_output_included", "raw_scan_included", "machine_key_included",
    "hostname_included",      "account_included",      "token_included",    "file_path_included",
    "personal_file_included", "network_sent",
};

// The block with every flag false.
json commons_privacy_block();

// Replaces `integrity` with a fresh block over the rest; answers the digest.
// "Document Benchmark Commons invalide." for a value that is not an object.
Result<std::string> seal_commons_document(json& document);

// The schema byte for byte, then the stored digest's form, then its match;
// answers the digest. `label` completes the texts ("de contribution", ...).
Result<std::string> check_commons_schema_and_integrity(const json& document,
                                                       std::string_view schema,
                                                       std::string_view label);

Result<void> check_commons_privacy_block(const json& document);

// An object with exactly these members, no more, no fewer.
bool commons_object_has_exact_keys(const json& value, std::initializer_list<std::string_view> keys);

// `byte_count` bytes from the OS random source as lower-case hex.
std::string commons_random_hex(std::size_t byte_count);

// Answers the document digest, or the first failure's text.
Result<std::string> validate_commons_contribution(const json& document);

// `prefix` followed by `digits` hex digits of either case, nothing more.
bool is_prefixed_hex(std::string_view text, std::string_view prefix, std::size_t digits);
bool is_hex64_text(const std::optional<std::string>& text);

} // namespace kelvanor
