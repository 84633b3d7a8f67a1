#pragma once
// The five MCP tools of the action lane. Three prepare tools check the
// client's arguments against the scope frozen at start and append a request
// that waits for the user; get reads a request and cancel withdraws one.
// No tool approves or executes anything, and none probes the machine, runs a
// command, touches a file or opens a connection: a plan is built from the
// frozen scope alone.
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "lane/lane_state.hpp"
#include "lane/lane_tool_arguments.hpp"
#include "mcp/jsonrpc_envelope.hpp"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// The five descriptors, in catalogue order.
json lane_tool_list();

// "tools/call" for the server thread started for `session_id`: the tool
// result document, or -32602 with the refusal's text (-32603 when a view
// cannot be written).
McpOutcome call_lane_tool(ActionLaneState& state, const json* params, std::string_view session_id);

// The view of the new request, in declared order.
Result<ordered_json> prepare_local_action(ActionLaneState& state, std::string_view session_id,
                                          std::string_view tool, const json& arguments);
Result<std::string> read_request_id_argument(const json& arguments);
Result<ordered_json> get_local_action_request(ActionLaneState& state, std::string_view session_id,
                                              std::string_view request_id);
Result<ordered_json> cancel_local_action_request(ActionLaneState& state,
                                                 std::string_view session_id,
                                                 std::string_view request_id);

// "Argument non autorise dans le plan Action Lane." for a member outside
// `allowed`; values are not looked at.
Result<void> check_allowed_arguments(const LaneToolArguments& arguments,
                                     std::initializer_list<std::string_view> allowed);
// The one frozen entry the arguments name: model matched ignoring ASCII case,
// runtime when given, installed ones only when asked.
Result<ActionModelSnapshot> select_allowed_model(const LaneToolArguments& arguments,
                                                 const AllowedModels& models, bool installed_only);

} // namespace kelvanor
