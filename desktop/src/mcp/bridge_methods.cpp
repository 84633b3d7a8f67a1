/*
 * Turns one MCP method call into either a result document or a JSON-RPC error, using nothing but
 * its arguments and constant tables. dispatch_bridge_mcp_method picks a branch by exact method
 * name; tool calls go to call_tool and resource reads to read_bridge_resource. Both meet again in
 * bridge_tool_result, which builds the document, and render_tool_text, which serialises it, so a
 * resource has the same text as its backing tool. No state is kept between calls. Tool names in
 * kTools, kResources, kBridgeToolNames and the comparisons in bridge_tool_result must stay in
 * agreement.
 */
#include "mcp/bridge_methods.hpp"

#include "core/json_pointer_lookup.hpp"
#include "mcp/bridge_served_record.hpp"
#include "mcp/bridge_snapshot.hpp"
#include "mcp/mcp_tool_call.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

struct ToolEntry {
    std::string_view name;
    std::string_view title;
    std::string_view description;
};

// tools/list returns the entries in this order, and the catalogue test compares them with
// kBridgeToolNames index by index. A new tool also needs its branch in bridge_tool_result, or it
// would be listed and then refused as unknown when called.
constexpr ToolEntry kTools[] = {
    {"kelvanor_get_tarvelo_status", "État du tarvelo",
     "Retourne l'identité du snapshot Kelvanor actif, son expiration et sa frontière de "
     "permissions. Ne scanne pas la machine."},
    {"kelvanor_get_machine_profile", "Profil matériel",
     "Lit le profil matériel déjà capturé dans l'instantané de capacités actif. Ne déclenche "
     "aucune sonde système."},
    {"kelvanor_get_hardware_doctor", "Hardware Doctor",
     "Lit le dernier diagnostic Hardware Doctor et l'état des runtimes présents dans le "
     "snapshot."},
    {"kelvanor_list_installed_models", "Modèles installés",
     "Liste les modèles Ollama observés lors du snapshot avec leur runtime déclaré. N'installe "
     "et ne supprime rien."},
    {"kelvanor_get_model_recommendation", "Recommandation locale",
     "Lit la recommandation de modèle déjà calculée par Kelvanor et sa provenance. Ne recalcule "
     "pas la compatibilité."},
    {"kelvanor_get_benchmark_proofs", "Preuves de benchmark",
     "Retourne uniquement les preuves de benchmark incluses dans l'instantané actif, sans prompt "
     "ni sortie brute."},
    {"kelvanor_get_capability_passport", "Instantané de capacités IA",
     "Lit l'instantané de capacités complet et son checksum de cohérence. Le document reste "
     "local, non signé et sans provenance attestée."},
    {"kelvanor_get_drelmont_handoff", "Handoff Drelmont",
     "Lit le handoff borné destiné à Drelmont. Aucun backtest, stratégie ou ordre de trading "
     "n'est exécuté."},
};

struct ResourceEntry {
    std::string_view uri;
    std::string_view name;
    std::string_view description;
    // Name of the tool whose document becomes the body of the resource. It has to be one that
    // bridge_tool_result knows, otherwise reading the resource ends in the -32603 error.
    std::string_view tool;
};

constexpr ResourceEntry kResources[] = {
    {"kelvanor://passport/current", "Instantané de capacités IA actif",
     "Instantané local non signé ; son checksum atteste seulement la cohérence du JSON.",
     "kelvanor_get_capability_passport"},
    {"kelvanor://models/installed", "Modèles installés",
     "Modèles observés lors de la génération du snapshot.", "kelvanor_list_installed_models"},
    {"kelvanor://recommendation/current", "Recommandation courante",
     "Dernière recommandation calculée par Kelvanor.", "kelvanor_get_model_recommendation"},
    {"kelvanor://drelmont/handoff", "Handoff Drelmont",
     "Profil borné en lecture seule pour Drelmont.", "kelvanor_get_drelmont_handoff"},
};

// Compares the number of entries, not the names: a misspelt or swapped entry still compiles and
// shows up in the catalogue test.
static_assert(std::size(kTools) == kBridgeToolNames.size());

constexpr std::string_view kInstructions =
    "Serveur MCP local Kelvanor strictement en lecture seule. Utilise ses outils pour consulter "
    "l'instantané courant du matériel, du Hardware Doctor, des modèles installés, des benchmarks "
    "et de la recommandation. Le checksum du document prouve sa cohérence, jamais sa provenance. "
    "Le serveur ne déclenche aucun scan, modèle, benchmark, téléchargement, fichier, backtest ou "
    "ordre de trading. Toute action locale reste dans l'application desktop avec consentement "
    "humain.";

// Reads kBridgeToolNames rather than kTools, the same array call_tool checks against, so the
// status document names exactly the tools that pass that check.
json tool_names() {
    json names = json::array();
    for (std::string_view name : kBridgeToolNames)
        names.push_back(name);
    return names;
}

// The version in the answer is the agreed one, not an echo: a client offering 2024-11-05 is told
// 2025-11-25. Both listChanged flags are false because the tool and resource lists come from
// constant tables and cannot change while the program runs.
json initialize_result(const json* params) {
    return {{"protocolVersion", agreed_mcp_protocol_version(params)},
            {"capabilities",
             {{"tools", {{"listChanged", false}}},
              {"resources", {{"subscribe", false}, {"listChanged", false}}}}},
            {"serverInfo", {{"name", "Kelvanor Local Tarvelo"}, {"version", kBridgeServerVersion}}},
            {"instructions", kInstructions}};
}

// Checks run in the order params shape, tool name, arguments, so a call with several faults
// reports the first of them. Failures leave as JSON-RPC errors; a result built here has isError
// false.
McpOutcome call_tool(const json* params, const json& snapshot, std::uint64_t expires_at_ms) {
    auto read = read_mcp_tool_call(params);
    if (auto* error = std::get_if<JsonRpcError>(&read))
        return std::move(*error);
    const McpToolCall& call = std::get<McpToolCall>(read);
    const std::string& tool = call.name;
    // An unknown tool is named as such before its arguments are looked at.
    if (std::find(kBridgeToolNames.begin(), kBridgeToolNames.end(), tool) == kBridgeToolNames.end())
        return JsonRpcError{-32602, "Unknown read-only tool: " + tool};
    // Arguments may be left out or be an empty object. Any other value is refused, including []
    // and an explicit null, which counts as given.
    if (call.arguments && !(call.arguments->is_object() && call.arguments->empty()))
        return JsonRpcError{-32602, tool + " accepts no arguments"};
    // The name has already passed the kBridgeToolNames check, so an empty result here means that
    // array holds a name for which bridge_tool_result has no branch.
    auto document = bridge_tool_result(tool, snapshot, expires_at_ms);
    if (!document)
        return JsonRpcError{-32602, "Unknown read-only tool: " + tool};
    // The text must be made before the document is moved into structuredContent below; rendered
    // afterwards, it would come from a moved-from value.
    auto text = render_tool_text(*document);
    if (!text)
        return JsonRpcError{-32603, "Tool result serialization failed"};
    // The outer braces are the argument list of json::array, the next pair is the single content
    // object, the innermost are its members. With one pair less, the result would be an array of
    // two string pairs instead of one object.
    return json{{"content", json::array({{{"type", "text"}, {"text", std::move(*text)}}})},
                {"structuredContent", std::move(*document)},
                {"isError", false}};
}

} // namespace

// The schema forbids additional properties, which tells clients in advance what call_tool enforces
// on arguments. The title is written twice, at the top level and among the annotations, so both
// must come from the same parameter.
json bridge_tool_descriptor(std::string_view name, std::string_view title,
                            std::string_view description) {
    return {{"name", name},
            {"title", title},
            {"description", description},
            {"inputSchema",
             {{"type", "object"}, {"properties", json::object()}, {"additionalProperties", false}}},
            {"annotations",
             {{"title", title},
              {"readOnlyHint", true},
              {"destructiveHint", false},
              {"idempotentHint", true},
              {"openWorldHint", false}}}};
}

// Compares the name with each known tool in turn. At most one branch runs per call, so each may
// move its members out of the local record; the caller's snapshot is const and stays as it was for
// the next call.
std::optional<json> bridge_tool_result(std::string_view name, const json& snapshot,
                                       std::uint64_t expires_at_ms) {
    // Copies every served member whichever tool is asked for, and even when the name turns out to
    // be unknown.
    BridgeServedRecord read = read_bridge_served(snapshot);
    // A reference into the local record, copied into the documents below. It must not be moved
    // from or outlive the record.
    const json& generated_at = read.generated_at;
    // The expiry comes from the caller's argument, not from the snapshot. The digest is the one
    // the passport states; it is copied here, not computed again.
    if (name == "kelvanor_get_tarvelo_status")
        return json{{"schema", "kelvanor.local_mcp_status.v1"},
                    {"server",
                     {{"name", "Kelvanor Local Tarvelo"},
                      {"version", kBridgeServerVersion},
                      {"protocol_version", kBridgeProtocolVersion},
                      {"transport", "streamable_http"}}},
                    {"snapshot",
                     {{"generated_at", generated_at},
                      {"expires_at_ms", expires_at_ms},
                      {"passport_sha256", std::move(read.passport_sha256)}}},
                    {"read_only", true},
                    {"permissions", std::move(read.permissions)},
                    {"privacy", std::move(read.privacy)},
                    {"tools", tool_names()}};
    if (name == "kelvanor_get_machine_profile")
        return json{{"schema", "kelvanor.local_mcp_machine_profile.v1"},
                    {"snapshot_generated_at", generated_at},
                    {"machine", std::move(read.machine)},
                    {"provenance", std::move(read.machine_provenance)},
                    {"binding",
                     {{"app_version", std::move(read.app_version)},
                      {"build_id", std::move(read.build_id)},
                      {"os", std::move(read.os)}}}};
    if (name == "kelvanor_get_hardware_doctor")
        return json{{"schema", "kelvanor.local_mcp_hardware_doctor.v1"},
                    {"snapshot_generated_at", generated_at},
                    {"hardware_doctor", std::move(read.hardware_doctor)},
                    {"runtime_readiness", std::move(read.runtime_readiness)}};
    if (name == "kelvanor_list_installed_models") {
        // Taken before the list is moved into the document below; afterwards the size would be
        // that of a moved-from value. A value that is not an array is served as written with a
        // count of 0.
        const std::size_t count =
            read.installed_models.is_array() ? read.installed_models.size() : 0;
        return json{{"schema", "kelvanor.local_mcp_installed_models.v1"},
                    {"snapshot_generated_at", generated_at},
                    {"installed_models", std::move(read.installed_models)},
                    {"count", count}};
    }
    // The two members have different sources: the recommendation is the snapshot's own top-level
    // member, while model_autopilot is read from inside the passport.
    if (name == "kelvanor_get_model_recommendation")
        return json{{"schema", "kelvanor.local_mcp_recommendation.v1"},
                    {"snapshot_generated_at", generated_at},
                    {"recommendation", std::move(read.recommendation)},
                    {"model_autopilot", std::move(read.model_autopilot)}};
    if (name == "kelvanor_get_benchmark_proofs") {
        // Same rule as for the models: [1, 2, 3] counts 3, while an object such as {"a": 1} counts
        // 0 although it has one member.
        const std::size_t count =
            read.benchmark_proofs.is_array() ? read.benchmark_proofs.size() : 0;
        return json{{"schema", "kelvanor.local_mcp_benchmark_proofs.v1"},
                    {"snapshot_generated_at", generated_at},
                    {"benchmark_proofs", std::move(read.benchmark_proofs)},
                    {"count", count},
                    {"raw_prompts_included", false},
                    {"raw_model_outputs_included", false}};
    }
    // Handed back bare, without a schema wrapper or snapshot_generated_at. With no passport in the
    // snapshot this is a JSON null inside a filled optional, which callers do not mistake for an
    // unknown tool.
    if (name == "kelvanor_get_capability_passport")
        return std::move(read.passport);
    if (name == "kelvanor_get_drelmont_handoff")
        return json{{"schema", "kelvanor.local_mcp_drelmont_handoff.v1"},
                    {"snapshot_generated_at", generated_at},
                    {"handoff", std::move(read.drelmont)}};
    return std::nullopt;
}

std::optional<std::string> render_tool_text(const json& document) {
    try {
        // The strict handler makes dump throw on invalid UTF-8 instead of replacing or dropping
        // bytes. The catch turns that into an empty optional, which callers report as -32603.
        return document.dump(2, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

McpOutcome read_bridge_resource(const json* params, const json& snapshot,
                                std::uint64_t expires_at_ms) {
    // Absent params, a missing uri and a uri that is not a string, such as 5, all end in the same
    // error.
    const std::string* given = params ? find_json_member_text(*params, "uri") : nullptr;
    if (!given)
        return JsonRpcError{-32602, "resources/read uri required"};
    const std::string& uri = *given;
    for (const auto& resource : kResources) {
        if (resource.uri != uri)
            continue;
        auto document = bridge_tool_result(resource.tool, snapshot, expires_at_ms);
        // A tool name without a document and a document that cannot be rendered both leave the
        // text empty, so one check covers them.
        auto text = document ? render_tool_text(*document) : std::nullopt;
        if (!text)
            return JsonRpcError{-32603, "Resource serialization failed"};
        return json{{"contents", json::array({{{"uri", uri},
                                               {"mimeType", "application/json"},
                                               {"text", std::move(*text)}}})}};
    }
    return JsonRpcError{-32602, "Unknown Kelvanor resource: " + uri};
}

// Names match by exact text, so "Ping" and "tools/list " with a trailing space fall through to
// -32601 at the end. Unlike the tool and resource errors, which use -32602, that code means the
// method itself does not exist.
McpOutcome dispatch_bridge_mcp_method(std::string_view method, const json* params,
                                      const json& snapshot, std::uint64_t expires_at_ms) {
    if (method == "initialize")
        return initialize_result(params);
    if (method == "ping")
        return json::object();
    if (method == "tools/list") {
        json tools = json::array();
        for (const auto& tool : kTools)
            tools.push_back(bridge_tool_descriptor(tool.name, tool.title, tool.description));
        return mcp_list_result(params, "tools", std::move(tools));
    }
    if (method == "tools/call")
        return call_tool(params, snapshot, expires_at_ms);
    if (method == "resources/list") {
        json resources = json::array();
        for (const auto& resource : kResources)
            resources.push_back({{"uri", resource.uri},
                                 {"name", resource.name},
                                 {"description", resource.description},
                                 {"mimeType", "application/json"}});
        return mcp_list_result(params, "resources", std::move(resources));
    }
    // Answered with an empty list rather than -32601, since the bridge has resources but no
    // templates.
    if (method == "resources/templates/list")
        return mcp_list_result(params, "resourceTemplates", json::array());
    if (method == "resources/read")
        return read_bridge_resource(params, snapshot, expires_at_ms);
    // Also an empty list, although the initialize answer declares no prompts capability.
    if (method == "prompts/list")
        return mcp_list_result(params, "prompts", json::array());
    return JsonRpcError{-32601, "MCP method not found: " + std::string(method)};
}

} // namespace kelvanor
