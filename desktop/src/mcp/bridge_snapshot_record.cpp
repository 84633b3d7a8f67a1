/*
 * Reads the values the validation needs out of the snapshot through JSON pointers, without judging
 * them. Missing or mistyped members become empty optionals, so reading goes on and the checks
 * decide later. The record keeps a pointer to the passport, so the snapshot must outlive it.
 */
#include "mcp/bridge_snapshot_record.hpp"

#include "core/json_pointer_lookup.hpp"

#include <array>
#include <string_view>

namespace kelvanor {
namespace {

// The order matters: validation reports the first flag that fails, so moving a row changes the
// message for a snapshot with several faults. The array size must follow when a row is added.
constexpr std::array<JsonFlagRule, 17> kSnapshotFlags{{
    {"/read_only", true},
    {"/permissions/read_capabilities", true},
    {"/permissions/install_models", false},
    {"/permissions/delete_models", false},
    {"/permissions/run_benchmark", false},
    {"/permissions/run_chat", false},
    {"/permissions/access_personal_files", false},
    {"/permissions/run_backtests", false},
    {"/permissions/execute_trades", false},
    {"/permissions/write_configuration", false},
    {"/privacy/local_only", true},
    {"/privacy/ephemeral", true},
    {"/privacy/raw_prompts_included", false},
    {"/privacy/raw_model_outputs_included", false},
    {"/privacy/account_tokens_included", false},
    {"/mcp/read_only", true},
    {"/mcp/actions_exposed", false},
}};

} // namespace

BridgeSnapshotRecord read_bridge_snapshot(const json& snapshot) {
    const auto text = [&snapshot](std::string_view pointer) {
        return json_optional_text(find_json_pointer(snapshot, pointer));
    };
    BridgeSnapshotRecord read{
        .is_object = snapshot.is_object(),
        .schema = text("/schema"),
        .contract_version = text("/contract_version"),
        .flags = read_json_flags(snapshot, kSnapshotFlags),
        .mcp_transport = text("/mcp/transport"),
        .mcp_protocol_version = text("/mcp/protocol_version"),
        .mcp_tools = std::nullopt,
        .passport_schema = text("/passport/schema"),
        .passport = find_json_pointer(snapshot, "/passport"),
    };
    // No array leaves mcp_tools empty, while an array with unusable entries keeps its length; the
    // validation has a different message for each.
    if (const json* tools = find_json_pointer(snapshot, "/mcp/tools"); tools && tools->is_array()) {
        read.mcp_tools.emplace();
        for (const json& tool : *tools)
            read.mcp_tools->push_back(json_optional_text(&tool));
    }
    return read;
}

} // namespace kelvanor
