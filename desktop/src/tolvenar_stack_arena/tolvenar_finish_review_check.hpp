#pragma once
// The one check of a finish review receipt, run by its builder on every
// receipt and by the ledger on every review it records: the exact members
// of its eight objects, then every value, then the digest.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kFinishReviewSchema = "kelvanor.tolvenar_stack_finish_review.v1";

// The five graded axes, in the order the request lists them.
inline constexpr std::array<std::string_view, 5> kFinishAxes = {
    "visual_coherence", "interaction_clarity", "desktop_finish", "mobile_finish",
    "perceived_responsiveness"};

// The band of a mean in tenths of a point: "not_usable", "rough",
// "acceptable", "polished" or "excellent".
std::string_view finish_band(std::uint64_t mean_tenths);

// Nothing for an untouched, truthful receipt; the first failing rule's text
// otherwise. Pure; the document is never changed.
Result<void> validate_tolvenar_stack_finish_review(const json& document);

} // namespace kelvanor
