#pragma once
// The rules every claims arm uses. The reading rules fill a source's record:
// each reads through a JSON pointer (or a top-level member name where an arm
// says so) and copies only the value it names. The checking rules then work
// on the record's values alone.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// Exactly 64 characters of 0-9, a-f or A-F.
bool is_hex_digest(std::string_view text);

// Reading rules.

// The value there, whole; null when nothing is there.
json copy_claim(const json& source, std::string_view pointer);
// The value of a top-level member, whole; null when absent.
json copy_member_claim(const json& source, std::string_view name);
// The value there, whole; false when nothing is there.
json copy_flag_claim(const json& source, std::string_view pointer);
// A JSON integer >= 0 there (no fraction, no exponent), else 0.
std::uint64_t count_claim(const json& source, std::string_view pointer);
// The length of the array there, else 0.
std::uint64_t list_length_claim(const json& source, std::string_view pointer);
// The text there; none when absent or not a string.
std::optional<std::string> text_claim(const json& source, std::string_view pointer);
// The strings "planner", "worker" and "independent_verifier" of the array
// there, in order, repeats kept.
std::vector<std::string> collect_role_names(const json& source, std::string_view pointer);
// Elements whose member `available` is the boolean true.
std::uint64_t count_available_candidates(const json& candidates);
// `plan_digest` of each object row of "/lenses/<lens>/arrangements".
json collect_lens_plan_digests(const json& source, std::string_view lens);
// What a source declares for itself at "/integrity/digest", copied.
json declared_digest_claim(const json& source);

// Checking rules.

// The text when it is one of `allowed` exactly; else
// "<label> invalide pour Evidence Ledger.".
Result<std::string> copy_enum_claim(const std::optional<std::string>& text,
                                    const std::vector<std::string_view>& allowed,
                                    std::string_view label);
// The text as a claim; null for none.
json text_or_null(const std::optional<std::string>& text);

// "ws-" ids of 3 to 128 bytes of ASCII letters, digits, "_" and "-", trimmed;
// none counts as "".
Result<std::string> check_ledger_workstack_id(const std::optional<std::string>& raw);
// 1 to 320 bytes of ASCII letters, digits and "-./:_", trimmed, not starting
// with "/" and holding neither ".." nor "//".
Result<std::string> check_ledger_candidate_id(std::string_view id);
// The candidate id check on a text read; none counts as "".
Result<std::string> candidate_id_claim(const std::optional<std::string>& raw);

// `kind` "kelvanor_component" with the component's `id`.
json component_actor(std::string_view id);
// The local user, who made the recorded decision.
json local_owner_actor();
// What every owner's arm gives before its claims: who produced the source,
// its workstack, how strong its proof is, and the digest it declares for
// itself (`declared_digest_claim`).
json claims_result_head(json actor, json workstack_id, std::string_view proof_level,
                        json declared_digest);

// Durations summed as one latency. Each term was read by the count rule; the
// sum stops at the largest u64 instead of wrapping to a small number.
std::uint64_t latency_sum_claim(std::initializer_list<std::uint64_t> terms);

} // namespace kelvanor
