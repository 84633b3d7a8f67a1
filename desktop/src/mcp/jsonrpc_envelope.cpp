#include "mcp/jsonrpc_envelope.hpp"

namespace kelvanor {

json jsonrpc_result_envelope(const json& id, json result) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

json jsonrpc_error_envelope(const json& id, std::int64_t code, std::string_view message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

} // namespace kelvanor
