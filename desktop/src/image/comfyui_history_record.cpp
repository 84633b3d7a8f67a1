/*
 * Finds one prompt's entry in a history reply and copies out its status, treating whatever is
 * missing or malformed as absent instead of failing.
 */
#include "image/comfyui_history_record.hpp"

#include "core/json_pointer_lookup.hpp"

namespace kelvanor {
namespace {

// ComfyUI's `messages` are [type, data] pairs; a bounded number is looked at.
std::optional<ComfyExecutionError> execution_error_of(const json& status) {
    const json* messages = find_json_member(status, "messages");
    if (!messages || !messages->is_array())
        return std::nullopt;
    std::size_t seen = 0;
    for (const json& message : *messages) {
        // Counts before looking, so message 256 is still examined and message 257 ends the search.
        if (++seen > 256)
            break;
        if (message.is_array() && message.size() == 2 && message[0] == "execution_error" &&
            message[1].is_object())
            return ComfyExecutionError{
                // Either name may be absent; the message still counts as an execution error.
                json_optional_text(find_json_member(message[1], "node_type")),
                json_optional_text(find_json_member(message[1], "exception_type"))};
    }
    return std::nullopt;
}

} // namespace

ComfyHistoryRecord read_comfyui_history(const json& history, std::string_view prompt_id) {
    ComfyHistoryRecord read;
    const json* entry = find_json_member(history, prompt_id);
    const json* status = entry ? find_json_member(*entry, "status") : nullptr;
    // An unknown prompt and a status that is not an object both return the default record.
    if (!status || !status->is_object())
        return read;
    read.status_present = true;
    read.status_str = json_optional_text(find_json_member(*status, "status_str"));
    // The text "true" does not count as completion.
    read.completed = json_bool_is(find_json_member(*status, "completed"), true);
    read.execution_error = execution_error_of(*status);
    return read;
}

} // namespace kelvanor
