#pragma once
// The check of the proof envelope that may travel with a benchmark sync: the
// page builds and audits it, and the backend checks it again before anything
// leaves the machine, so a page fault cannot send a private field.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstddef>
#include <string_view>

namespace kelvanor {

inline constexpr std::size_t kBenchmarkEnvelopeMaxBytes = 49'152;
inline constexpr std::string_view kBenchmarkEnvelopeSchema = "kelvanor.benchmark_proof_envelope.v1";

// The value to send: JSON null for an absent or null proof, else the envelope
// unchanged; or the first failed check's text.
Result<json> check_benchmark_proof_envelope(const json& proof);

// Nothing when `envelope` has the object `key` whose `schema` is the text
// `schema`; else "incomplete" (missing) or "refused" (any other shape).
Result<void> check_envelope_part(const json& envelope, std::string_view key,
                                 std::string_view schema);

// True when a key of the envelope's refused set occurs anywhere in `value`.
bool find_private_envelope_field(const json& value);

} // namespace kelvanor
