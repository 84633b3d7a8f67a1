/*
 * Checks that params is an object before looking up any member, then copies the name but only
 * points at the arguments, so params must outlive the result.
 */
#include "mcp/mcp_tool_call.hpp"

#include "core/json_pointer_lookup.hpp"

namespace kelvanor {

std::variant<McpToolCall, JsonRpcError> read_mcp_tool_call(const json* params) {
    if (!params || !params->is_object())
        return JsonRpcError{-32602, "tools/call params object required"};
    const std::string* name = find_json_member_text(*params, "name");
    if (!name)
        return JsonRpcError{-32602, "tools/call name required"};
    return McpToolCall{*name, find_json_member(*params, "arguments")};
}

} // namespace kelvanor
