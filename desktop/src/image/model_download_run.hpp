#pragma once
// The one current or last model download as the page follows it: the run
// document a registration creates, its text in declared order, and the two
// commands that read it and ask it to stop. The transfer that moves the run
// on writes into the same record through ImageModelLibraryState.
#include "core/result.hpp"
#include "image/comfyui_model_catalog.hpp"
#include "image/image_states.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// min(downloaded, total) * 1000 / total, rounded down; 0 when total is 0.
std::uint16_t download_percent_tenths(std::uint64_t downloaded, std::uint64_t total);

// "imgdl-" and 24 lower-case hex digits.
std::string new_model_download_run_id();

// The run as registration puts it in the slot: "starting", the catalog row's
// facts, and the managed partial found by the start's fresh plan.
json new_model_download_run(std::string run_id, const CatalogModel& model,
                            std::uint64_t partial_bytes, bool partial_detected,
                            std::uint64_t started_at_ms);

std::string serialize_model_download_run(const json& record);

// The current run, when `run_id` is absent or names it; "null" otherwise.
Result<std::string> get_comfyui_model_download(ImageModelLibraryState& state,
                                               const std::optional<std::string>& run_id);
// Asks the run to stop at its next block; a finished run comes back as it is.
Result<std::string> cancel_comfyui_model_download(ImageModelLibraryState& state,
                                                  std::string_view run_id);

} // namespace kelvanor
