/*
 * Exercises the bridge methods through dispatch_bridge_mcp_method, with no HTTP or session around
 * them, on the fixture snapshot or altered copies of it. The helpers stack up: call dispatches,
 * result_of unwraps a success, and tool combines both for tools/call. The cases pin down version
 * agreement, error codes with their exact messages, catalogue order, the fallbacks for left-out
 * members, and the agreement between text, structured content and resources.
 */
#include "mcp/bridge_methods.hpp"

#include "mcp/bridge_fixtures_test.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// No clock is read in these tests; the value is passed through and compared in the status
// document.
constexpr std::uint64_t kExpires = 1'800'000'000'000;

// An empty optional becomes a null pointer, which stands for a request without params. A JSON null
// would be a different case, as it is a value that was given.
McpOutcome call(std::string_view method, const std::optional<json>& params,
                const json& snapshot = test::bridge_snapshot()) {
    return dispatch_bridge_mcp_method(method, params ? &*params : nullptr, snapshot, kExpires);
}

json result_of(const McpOutcome& outcome) {
    // The streamed message is evaluated only when the expectation fails. On a success, std::get
    // for the error alternative would throw.
    EXPECT_TRUE(std::holds_alternative<json>(outcome)) << std::get<JsonRpcError>(outcome).message;
    // EXPECT does not stop the test, so an error yields a null document and the comparisons that
    // follow fail as well instead of throwing here.
    return std::holds_alternative<json>(outcome) ? std::get<json>(outcome) : json();
}

// Gives the whole tools/call result, so callers still pick structuredContent or content from it.
json tool(std::string_view name, const json& snapshot = test::bridge_snapshot()) {
    return result_of(call("tools/call", json{{"name", name}}, snapshot));
}

TEST(BridgeMethods, InitializeAgreesOnlyKnownVersions) {
    // The first two rows are versions the server accepts and repeats. An older version, a number
    // instead of a string, params that are an array and no params at all fall back to 2025-11-25
    // without an error.
    const std::vector<std::pair<std::optional<json>, std::string>> rows = {
        {json{{"protocolVersion", "2025-06-18"}}, "2025-06-18"},
        {json{{"protocolVersion", "2025-03-26"}}, "2025-03-26"},
        {json{{"protocolVersion", "2024-11-05"}}, "2025-11-25"},
        {json{{"protocolVersion", 20250618}}, "2025-11-25"},
        {json::array(), "2025-11-25"},
        {std::nullopt, "2025-11-25"},
    };
    for (const auto& [params, agreed] : rows) {
        const json result = result_of(call("initialize", params));
        EXPECT_EQ(result["protocolVersion"], agreed);
        // The literal is the program's version, reached through kBridgeServerVersion, so raising
        // kAppVersion means changing this line too.
        EXPECT_EQ(result["serverInfo"],
                  (json{{"name", "Kelvanor Local Tarvelo"}, {"version", "0.1.2"}}));
        EXPECT_EQ(result["capabilities"],
                  (json{{"tools", {{"listChanged", false}}},
                        {"resources", {{"subscribe", false}, {"listChanged", false}}}}));
    }
}

TEST(BridgeMethods, MethodTableAndItsErrors) {
    // Array params do no harm here, because the ping branch never looks at them.
    EXPECT_EQ(result_of(call("ping", json::array())), json::object());
    EXPECT_EQ(result_of(call("prompts/list", std::nullopt)), (json{{"prompts", json::array()}}));
    EXPECT_EQ(result_of(call("resources/templates/list", std::nullopt)),
              (json{{"resourceTemplates", json::array()}}));
    // Near misses: wrong case, a trailing space, and a notification name that arrives as if it
    // were a request.
    for (std::string method : {"Ping", "TOOLS/LIST", "tools/list ", "notifications/initialized"}) {
        auto outcome = call(method, std::nullopt);
        ASSERT_TRUE(std::holds_alternative<JsonRpcError>(outcome)) << method;
        EXPECT_EQ(std::get<JsonRpcError>(outcome).code, -32601);
        EXPECT_EQ(std::get<JsonRpcError>(outcome).message, "MCP method not found: " + method);
    }

    struct Row {
        std::string method;
        std::optional<json> params;
        std::int64_t code;
        std::string message;
    };
    // The array row shows that positional params are refused even when they hold a valid tool
    // name. The row with null arguments shows that null is not the same as leaving them out. A
    // capital K or a trailing slash is enough to make a name or uri unknown.
    const std::vector<Row> rows = {
        {"tools/call", std::nullopt, -32602, "tools/call params object required"},
        {"tools/call", json::array({"kelvanor_get_tarvelo_status"}), -32602,
         "tools/call params object required"},
        {"tools/call", json{{"name", 3}}, -32602, "tools/call name required"},
        {"tools/call", json{{"name", "kelvanor_get_tarvelo_status"}, {"arguments", nullptr}},
         -32602, "kelvanor_get_tarvelo_status accepts no arguments"},
        // An unknown tool is named first, whatever its arguments.
        {"tools/call", json{{"name", "shell"}, {"arguments", {{"command", "id"}}}}, -32602,
         "Unknown read-only tool: shell"},
        {"tools/call", json{{"name", "Kelvanor_get_tarvelo_status"}}, -32602,
         "Unknown read-only tool: Kelvanor_get_tarvelo_status"},
        {"resources/read", json{{"uri", 5}}, -32602, "resources/read uri required"},
        {"resources/read", std::nullopt, -32602, "resources/read uri required"},
        {"resources/read", json{{"uri", "kelvanor://passport/current/"}}, -32602,
         "Unknown Kelvanor resource: kelvanor://passport/current/"},
    };
    // The ASSERT has to come before std::get, which would throw if the outcome were a success.
    for (const auto& row : rows) {
        auto outcome = call(row.method, row.params);
        ASSERT_TRUE(std::holds_alternative<JsonRpcError>(outcome)) << row.message;
        EXPECT_EQ(std::get<JsonRpcError>(outcome).code, row.code) << row.message;
        EXPECT_EQ(std::get<JsonRpcError>(outcome).message, row.message);
    }
}

TEST(BridgeMethods, CataloguesInOrder) {
    const json tools = result_of(call("tools/list", json::object()))["tools"];
    ASSERT_EQ(tools.size(), 8u);
    // Checks names and order, which the static_assert beside the tables cannot do, as it compares
    // sizes.
    for (std::size_t i = 0; i < tools.size(); ++i)
        EXPECT_EQ(tools[i]["name"], kBridgeToolNames[i]);
    // The description is taken from the answer itself, so this comparison says nothing about its
    // wording; it covers the name, title, schema and annotations.
    EXPECT_EQ(tools[0], bridge_tool_descriptor("kelvanor_get_tarvelo_status", "État du tarvelo",
                                               tools[0]["description"].get<std::string>()));
    // Spelled out by hand because the expected value above comes from the same builder as the
    // answer and would follow any change to the schema.
    EXPECT_EQ(tools[0]["inputSchema"], (json{{"type", "object"},
                                             {"properties", json::object()},
                                             {"additionalProperties", false}}));
    EXPECT_EQ(tools[3]["annotations"]["readOnlyHint"], true);

    const json resources = result_of(call("resources/list", std::nullopt))["resources"];
    ASSERT_EQ(resources.size(), 4u);
    // Full equality also shows that the name of the backing tool stays out of the listing.
    EXPECT_EQ(resources[1],
              (json{{"uri", "kelvanor://models/installed"},
                    {"name", "Modèles installés"},
                    {"description", "Modèles observés lors de la génération du snapshot."},
                    {"mimeType", "application/json"}}));
}

TEST(BridgeMethods, ToolDocumentsCopyTheSnapshot) {
    const json snapshot = test::bridge_snapshot();
    const json passport = snapshot["passport"];

    const json status = tool("kelvanor_get_tarvelo_status")["structuredContent"];
    EXPECT_EQ(status["snapshot"]["passport_sha256"], passport["integrity"]["digest"]);
    EXPECT_EQ(status["snapshot"]["expires_at_ms"], kExpires);
    EXPECT_EQ(status["server"]["protocol_version"], "2025-11-25");
    EXPECT_EQ(status["permissions"], snapshot["permissions"]);
    EXPECT_EQ(status["tools"].size(), 8u);

    // The passport is served without a wrapper, so the document equals the snapshot's member
    // itself.
    EXPECT_EQ(tool("kelvanor_get_capability_passport")["structuredContent"], passport);

    json no_binding = snapshot;
    // Without its binding, the passport yields three null members; the keys stay in the document
    // instead of disappearing.
    no_binding["passport"].erase("binding");
    EXPECT_EQ(tool("kelvanor_get_machine_profile", no_binding)["structuredContent"]["binding"],
              (json{{"app_version", nullptr}, {"build_id", nullptr}, {"os", nullptr}}));

    // Each row gives the value put in the snapshot, then the list served and its count. Absent
    // becomes [] with 0, an array of three counts 3, and an object is served unchanged but counts
    // 0.
    const std::vector<std::pair<std::optional<json>, std::pair<json, std::size_t>>> proofs = {
        {std::nullopt, {json::array(), 0}},
        {json::array({1, 2, 3}), {json::array({1, 2, 3}), 3}},
        {json{{"a", 1}}, {json{{"a", 1}}, 0}},
    };
    for (const auto& [value, expected] : proofs) {
        // A fresh copy per row keeps one row's change from reaching the next.
        json s = snapshot;
        if (value)
            s["benchmark_proofs"] = *value;
        else
            s.erase("benchmark_proofs");
        const json document = tool("kelvanor_get_benchmark_proofs", s)["structuredContent"];
        EXPECT_EQ(document["benchmark_proofs"], expected.first);
        EXPECT_EQ(document["count"], expected.second);
        EXPECT_EQ(document["raw_prompts_included"], false);
    }
}

TEST(BridgeMethods, TextIsPrettySortedUtf8AndMatchesResourcesAndStructuredContent) {
    for (std::string_view name : kBridgeToolNames) {
        const json answer = tool(name);
        EXPECT_EQ(answer["isError"], false);
        const std::string text = answer["content"][0]["text"];
        // Parsing the text back must give the structured content, so both forms of an answer carry
        // the same data.
        EXPECT_EQ(json::parse(text), answer["structuredContent"]) << name;
        EXPECT_EQ(answer["content"][0]["type"], "text");
    }
    const std::string doctor = tool("kelvanor_get_hardware_doctor")["content"][0]["text"];
    // The search text starts at the opening brace, so hardware_doctor must be the first key
    // although the code builds the document with schema first. That shows the sorting; the two and
    // four spaces show the indentation.
    EXPECT_NE(doctor.find("{\n  \"hardware_doctor\": {\n    \"schema\": "
                          "\"kelvanor.hardware_doctor.v2\",\n    \"score\": 77.5\n  },"),
              std::string::npos)
        << doctor;

    // Repeats the uri-to-tool pairs of kResources by hand, so pointing a resource at another tool
    // fails here.
    const std::vector<std::pair<std::string, std::string>> resources = {
        {"kelvanor://passport/current", "kelvanor_get_capability_passport"},
        {"kelvanor://models/installed", "kelvanor_list_installed_models"},
        {"kelvanor://recommendation/current", "kelvanor_get_model_recommendation"},
        {"kelvanor://drelmont/handoff", "kelvanor_get_drelmont_handoff"},
    };
    for (const auto& [uri, name] : resources) {
        const json read = result_of(call("resources/read", json{{"uri", uri}}));
        EXPECT_EQ(read["contents"][0]["uri"], uri);
        EXPECT_EQ(read["contents"][0]["mimeType"], "application/json");
        EXPECT_EQ(read["contents"][0]["text"], tool(name)["content"][0]["text"]) << uri;
    }
    EXPECT_EQ(render_tool_text(json::object()), "{}");
    // The single byte 0xff is not valid UTF-8, so rendering gives nothing instead of throwing.
    EXPECT_EQ(render_tool_text(json("\xff")), std::nullopt);
}

} // namespace
} // namespace kelvanor
