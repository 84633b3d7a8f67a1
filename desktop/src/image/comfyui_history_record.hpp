#pragma once
// ComfyUI's `/history/<prompt id>` reply as the benchmark run reads it: the
// prompt's status, read once. A member of the wrong type reads as absent.
// The class names are kept as sent: the run shows them only after its own
// check, since ComfyUI's other error members can carry paths or the prompt.
#include "core/json_reader.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

struct ComfyExecutionError {
    std::optional<std::string> node_type;
    std::optional<std::string> exception_type;
};

struct ComfyHistoryRecord {
    bool status_present = false; // the prompt's entry holds a `status` object
    std::optional<std::string> status_str;
    bool completed = false; // `completed` is the boolean true
    // The first "execution_error" message among the first 256 messages.
    std::optional<ComfyExecutionError> execution_error;
};

ComfyHistoryRecord read_comfyui_history(const json& history, std::string_view prompt_id);

} // namespace kelvanor
