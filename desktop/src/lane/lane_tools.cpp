/*
 * Describes the lane's five tools and carries out calls to them. A call enters at call_lane_tool,
 * is dispatched by name in run_tool, and ends in the prepare, get or cancel function, whose view
 * goes back both as text and as structured content. Preparing only queues a request holding a plan
 * and its hash; the action itself is not performed here. Prepare takes the lane lock twice, first
 * to check the session and copy what it needs, then to append the request, and builds the plan in
 * between. Get and cancel do their work on the session under a single hold.
 */
#include "lane/lane_tools.hpp"

#include "core/canonical_json.hpp"
#include "core/quoted_text.hpp"
#include "core/random_id.hpp"
#include "core/sha256.hpp"
#include "mcp/bridge_methods.hpp"
#include "mcp/mcp_tool_call.hpp"
#include "ollama/ollama_cli.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

namespace kelvanor {
namespace {

// These constants serve the published list as well as the dispatch in run_tool and build_plan, so
// the name advertised is the name matched. lane_document_head takes its names from kLaneToolNames
// instead, so a rename has to reach both.
constexpr std::string_view kInstallTool = "kelvanor_prepare_model_install";
constexpr std::string_view kBenchmarkTool = "kelvanor_prepare_benchmark";
constexpr std::string_view kExportTool = "kelvanor_prepare_report_export";
constexpr std::string_view kGetTool = "kelvanor_get_action_request";
constexpr std::string_view kCancelTool = "kelvanor_cancel_action_request";

// What a prepare reads of the session in its first short lock section.
struct FrozenScope {
    std::string client_id;
    std::string client_label;
    std::string mcp_client_name;
    // Shared ownership keeps the models and the report alive once the lock is released, even if
    // the session they came from is ended while the plan is being built.
    std::shared_ptr<const AllowedModels> models;
    std::shared_ptr<const FrozenActionExport> report;
};

// read_only also sets idempotentHint, which holds for the tools listed here: a second prepare
// queues a second request, and a second cancel of the same request is refused.
json lane_tool_descriptor(std::string_view name, std::string_view title,
                          std::string_view description, json input_schema, bool read_only) {
    return {{"name", name},
            {"title", title},
            {"description", description},
            {"inputSchema", std::move(input_schema)},
            {"annotations",
             {{"title", title},
              {"readOnlyHint", read_only},
              {"destructiveHint", false},
              {"idempotentHint", read_only},
              {"openWorldHint", false}}}};
}

// This is what the client is told to send. The checks that bind a prepare are made in code, by
// check_allowed_arguments for the member names and select_allowed_model for the values, so a
// change here needs a matching one there.
json model_schema() {
    return {{"type", "object"},
            {"properties",
             {{"model", {{"type", "string"}, {"minLength", 2}, {"maxLength", 180}}},
              {"runtime", {{"type", "string"}, {"enum", {"native", "wsl"}}}}}},
            {"required", {"model"}},
            {"additionalProperties", false}};
}

json request_id_schema() {
    return {
        {"type", "object"},
        {"properties", {{"request_id", {{"type", "string"}, {"minLength", 8}, {"maxLength", 80}}}}},
        {"required", {"request_id"}},
        {"additionalProperties", false}};
}

// Folds only A to Z, whatever the locale, and compares other bytes exactly: "Qwen3:8B" equals
// "qwen3:8b". Texts of different lengths are unequal.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        return lower(x) == lower(y);
    });
}

// JSON has no NaN or infinity, so a size that is not finite becomes null, just like one that is
// absent.
json size_or_null(std::optional<double> size) {
    return size && std::isfinite(*size) ? json(*size) : json(nullptr);
}

json consent_block() {
    return {{"human_required", true},
            {"client_cannot_approve", true},
            {"capability_ttl_seconds", 120u},
            {"one_use", true}};
}

// These members are part of what plan_sha256 covers, so editing them or the consent block changes
// the hash of plans prepared afterwards. prepare_local_action also reads "action" back from here
// to fill the request.
json plan_head(std::string_view action) {
    return {{"schema", "kelvanor.local_action_plan.v0"},
            {"contract_version", kLaneContractVersion},
            {"action", action},
            {"consent", consent_block()}};
}

json install_plan(const ActionModelSnapshot& entry) {
    json plan = plan_head("install_model");
    plan["target"] = {{"model", entry.model}, {"runtime", entry.runtime}};
    // build_plan refuses an installed entry before calling this, which is why
    // snapshot_model_installed can be a constant false. Null marks what preparation did not
    // measure, as distinct from a false or zero result.
    plan["preflight"] = {{"snapshot_source", "frozen_at_lane_start"},
                         {"snapshot_model_installed", false},
                         {"live_probes_run_during_prepare", false},
                         {"native_preflight_required_before_execution", true},
                         {"runtime_ready", nullptr},
                         {"model_already_installed", nullptr},
                         {"storage_free_gb", nullptr},
                         {"storage_scope", nullptr},
                         {"storage_source", nullptr},
                         {"storage_path_exposed", false},
                         {"estimated_download_gb", size_or_null(entry.estimated_download_gb)},
                         {"estimated_upper_gb", size_or_null(entry.estimated_upper_gb)},
                         {"required_free_gb", size_or_null(entry.required_free_gb)},
                         {"storage_warning", true}};
    plan["effects"] = {"download_model_layers", "write_ollama_model_store"};
    plan["limits"] = {{"timeout_seconds", 1800u},
                      {"shell_exposed", false},
                      {"arbitrary_url_exposed", false},
                      {"arbitrary_path_exposed", false}};
    return plan;
}

json benchmark_plan(const ActionModelSnapshot& entry) {
    json plan = plan_head("benchmark_model");
    plan["target"] = {{"model", entry.model},
                      {"runtime", entry.runtime},
                      {"protocol", "kelvanor.local_action_benchmark.v1"},
                      {"prompt_profile", "fixed_short_french_v1"}};
    // The constant true relies on build_plan selecting the entry with installed_only set.
    plan["preflight"] = {{"snapshot_source", "frozen_at_lane_start"},
                         {"snapshot_model_installed", true},
                         {"live_probes_run_during_prepare", false},
                         {"native_installed_check_required_before_execution", true}};
    plan["effects"] = {"load_model", "run_fixed_benchmark", "measure_generation"};
    plan["limits"] = {{"timeout_seconds", entry.benchmark_timeout_seconds},
                      {"downloads", 0u},
                      {"prompt_from_client", false},
                      {"raw_output_returned_to_client", false}};
    return plan;
}

json export_plan(const FrozenActionExport& report) {
    json plan = plan_head("export_report");
    // The report's content stays out of the plan, which identifies it by the hash stored with the
    // frozen report and by its size under "limits".
    plan["target"] = {{"format", report.format},
                      {"filename", report.filename},
                      {"destination", report.destination},
                      {"content_sha256", report.content_sha256}};
    plan["effects"] = {"write_one_markdown_file"};
    plan["limits"] = {{"bytes", static_cast<std::uint64_t>(report.content.size())},
                      {"destination_chosen_in_app", true},
                      {"path_from_client", false},
                      {"content_from_client", false}};
    return plan;
}

// The plan the client's arguments select; they reach it only through the
// frozen entry or report they name.
Result<json> build_plan(std::string_view tool, const LaneToolArguments& arguments,
                        const FrozenScope& scope) {
    if (tool == kInstallTool) {
        // Names are checked before values are used, so an extra member such as "path" refuses the
        // whole call instead of being silently dropped.
        TRY(check_allowed_arguments(arguments, {"model", "runtime"}));
        // Installed entries take part in the selection so that they can get their own message
        // below. They also count as matches: a model installed in native but not in wsl, asked for
        // without a runtime, gives two matches and the answer that a runtime is required.
        const auto entry = TRY(select_allowed_model(arguments, *scope.models, false));
        if (entry.installed)
            return fail("Ce modele etait deja installe dans le snapshot fige au demarrage.");
        return install_plan(entry);
    }
    if (tool == kBenchmarkTool) {
        TRY(check_allowed_arguments(arguments, {"model", "runtime"}));
        // Only installed entries count here, so the same model, installed in native alone, is
        // found without naming a runtime.
        return benchmark_plan(TRY(select_allowed_model(arguments, *scope.models, true)));
    }
    // Whatever is neither install nor benchmark is planned as an export. This relies on run_tool
    // sending only the three prepare names this way.
    TRY(check_allowed_arguments(arguments, {"format"}));
    // A format that is no string is ignored, as if absent.
    if (arguments.format && *arguments.format != "markdown")
        return fail("Seul le format markdown est autorise en v0.");
    if (!scope.report)
        return fail("Aucun rapport fige dans l'application.");
    return export_plan(*scope.report);
}

// The session the server thread serves, for get and cancel.
Result<ActionLaneSession*> served_session(LaneSlot& slot, std::string_view session_id) {
    if (!slot)
        return fail(std::string(kLaneStopped));
    // A server thread whose session has been replaced is turned away here, because the slot now
    // holds another id. Expiry is not tested, unlike in prepare_local_action.
    if (slot->session_id != session_id)
        return fail("Session Action Lane invalide.");
    // The pointer leads into the slot, so it may be used only during the caller's hold of the
    // lock; end_session destroys what it points to.
    return &*slot;
}

Result<ordered_json> run_tool(ActionLaneState& state, std::string_view name, const json& arguments,
                              std::string_view session_id) {
    if (name == kInstallTool || name == kBenchmarkTool || name == kExportTool)
        return prepare_local_action(state, session_id, name, arguments);
    // The id is read before the lock is taken, so a malformed one is refused whatever state the
    // lane is in.
    if (name == kGetTool)
        return get_local_action_request(state, session_id,
                                        TRY(read_request_id_argument(arguments)));
    if (name == kCancelTool)
        return cancel_local_action_request(state, session_id,
                                           TRY(read_request_id_argument(arguments)));
    return fail("Unknown Action Lane tool: " + quoted_input(name));
}

} // namespace

json lane_tool_list() {
    return json::array({
        lane_tool_descriptor(
            kInstallTool, "Preparer une installation Ollama",
            "Prepare une installation limitee a une reference du catalogue fige par "
            "l'application. Aucune sonde ni commande systeme n'est lancee pendant cet appel MCP ; "
            "le preflight runtime/stockage reste dans l'execution native approuvee.",
            model_schema(), false),
        lane_tool_descriptor(
            kBenchmarkTool, "Preparer un benchmark local",
            "Prepare un benchmark fixe depuis le snapshot de modeles fige au demarrage. Aucune "
            "sonde ni commande systeme n'est lancee pendant cet appel MCP ; la presence du modele "
            "est recontrolee seulement dans l'execution native approuvee.",
            model_schema(), false),
        lane_tool_descriptor(
            kExportTool, "Preparer l'export du rapport",
            "Prepare l'export du rapport deja fige dans l'application vers la destination "
            "choisie dans le tarvelo. Le client ne fournit ni chemin ni contenu.",
            {{"type", "object"},
             {"properties", {{"format", {{"type", "string"}, {"const", "markdown"}}}}},
             {"additionalProperties", false}},
            false),
        lane_tool_descriptor(kGetTool, "Lire une demande locale",
                             "Lit l'etat expurge d'une demande Action Lane. Aucun secret, contenu "
                             "export ou sortie brute n'est retourne.",
                             request_id_schema(), true),
        lane_tool_descriptor(kCancelTool, "Annuler une demande locale",
                             "Annule une demande encore en attente ou approuvee. Ne peut pas "
                             "interrompre une action deja en execution.",
                             request_id_schema(), false),
    });
}

Result<void> check_allowed_arguments(const LaneToolArguments& arguments,
                                     std::initializer_list<std::string_view> allowed) {
    // The list includes members whose value has the wrong type. A numeric "model" therefore passes
    // this check, then reads as absent and is refused by select_allowed_model.
    for (const std::string& name : arguments.names)
        if (std::ranges::find(allowed, std::string_view(name)) == allowed.end())
            return fail("Argument non autorise dans le plan Action Lane.");
    return {};
}

Result<ActionModelSnapshot> select_allowed_model(const LaneToolArguments& arguments,
                                                 const AllowedModels& models, bool installed_only) {
    if (!arguments.model)
        return fail("Modele requis.");
    const std::string name = TRY(validate_ollama_model_name(*arguments.model));
    // Left unset, the runtime puts no limit on the search. One that is given but cannot be
    // normalized refuses the call rather than falling back to any runtime.
    std::optional<std::string> runtime;
    if (arguments.runtime)
        runtime = TRY(normalize_lane_runtime(*arguments.runtime));
    std::optional<ActionModelSnapshot> chosen;
    std::size_t matches = 0;
    for (const auto& [key, entry] : models) {
        if (!same_ignoring_ascii_case(entry.model, name) ||
            (runtime && entry.runtime != *runtime) || (installed_only && !entry.installed))
            continue;
        // Counting shows whether the choice is ambiguous. With one model listed under both native
        // and wsl, no runtime gives 2 matches and a refusal, while "wsl" gives 1. Later matches
        // overwrite chosen, which does no harm because it is read only when the count is exactly
        // 1.
        ++matches;
        chosen = entry;
    }
    if (matches == 0)
        return fail("Modele absent du snapshot autorise par l'application.");
    if (matches > 1)
        return fail("Runtime requis car ce modele existe dans plusieurs runtimes.");
    return *chosen;
}

Result<ordered_json> prepare_local_action(ActionLaneState& state, std::string_view session_id,
                                          std::string_view tool, const json& arguments) {
    if (!arguments.is_object())
        return fail("Arguments d'action requis.");
    // First hold of the lock: refuse early and copy out what the plan needs. The references in
    // slot must not outlive it, hence a FrozenScope returned by value.
    const FrozenScope scope = TRY(state.locked([&](LaneSlot& slot) -> Result<FrozenScope> {
        if (!slot)
            return fail(std::string(kLaneStopped));
        if (slot->session_id != session_id || state.now() >= slot->expires_at_ms)
            return fail("Session Action Lane invalide ou expiree.");
        if (slot->closed_by_request_id)
            return fail(std::string(kLaneClosing));
        // The limit counts stored requests in whatever state. Cancelling changes a request's state
        // but leaves it in the list, so it frees no place.
        if (slot->requests.size() >= kLaneRequestLimit)
            return fail("File Action Lane pleine.");
        return FrozenScope{slot->client_id, slot->client_label, slot->mcp_client_name,
                           slot->allowed_models, slot->export_snapshot};
    }));

    // Built, hashed and numbered without the lock.
    const std::uint64_t now = state.now();
    LocalActionRequest request;
    request.plan = TRY(build_plan(tool, read_lane_tool_arguments(arguments), scope));
    // The hash is taken over the canonical text of the finished plan. Any later change to
    // request.plan would leave the two in disagreement.
    request.plan_sha256 = sha256_hex(canonical_text(request.plan));
    request.request_id = random_id("larq-", 12);
    request.session_id = std::string(session_id);
    request.client_id = scope.client_id;
    request.client_label = scope.client_label;
    request.mcp_client_name = scope.mcp_client_name;
    request.action = request.plan["action"].get<std::string>();
    request.created_at_ms = now;
    request.updated_at_ms = now;
    // The view has to be built now, because request is moved into the queue below. It shows the
    // request as prepared, not as it may stand by the time the client reads it.
    ordered_json view = build_local_action_request_view(request);

    // The lane was unlocked during the build and may have been stopped, replaced or expired since.
    // Testing again under the same hold as the append keeps a plan made from one session's
    // snapshot out of another session's queue.
    TRY(state.locked([&](LaneSlot& slot) -> Result<void> {
        if (!slot)
            return fail(std::string(kLaneStopped));
        if (slot->session_id != session_id || state.now() >= slot->expires_at_ms)
            return fail("Session Action Lane remplacee pendant le preflight.");
        slot->requests.push_back(std::move(request));
        return {};
    }));
    return view;
}

Result<std::string> read_request_id_argument(const json& arguments) {
    if (!arguments.is_object())
        return fail("Arguments requis.");
    // Going through the common reader gives the names to check along with the id, so a call with
    // any member besides request_id is refused.
    const LaneToolArguments read = read_lane_tool_arguments(arguments);
    TRY(check_allowed_arguments(read, {"request_id"}));
    // A missing or non-string id reads as empty.
    return check_lane_identifier(read.request_id.value_or(""), "Identifiant de demande");
}

Result<ordered_json> get_local_action_request(ActionLaneState& state, std::string_view session_id,
                                              std::string_view request_id) {
    return state.locked([&](LaneSlot& slot) -> Result<ordered_json> {
        ActionLaneSession* session = TRY(served_session(slot, session_id));
        // Get is the one tool that lets a due capability expire first.
        expire_stale_capabilities(session->requests, state.now());
        // Built under the lock and after the expiry step, so the view matches the request's
        // current state and holds no pointer into the slot.
        return build_local_action_request_view(*TRY(find_lane_request(*session, request_id)));
    });
}

Result<ordered_json> cancel_local_action_request(ActionLaneState& state,
                                                 std::string_view session_id,
                                                 std::string_view request_id) {
    return state.locked([&](LaneSlot& slot) -> Result<ordered_json> {
        ActionLaneSession* session = TRY(served_session(slot, session_id));
        LocalActionRequest* request = TRY(find_lane_request(*session, request_id));
        // Only these two states can be cancelled, so a request that is executing, finished or
        // already cancelled is left exactly as it was. No expiry step runs first: an approved
        // request whose capability is due can still be cancelled.
        if (request->state != RequestState::awaiting_human &&
            request->state != RequestState::approved)
            return fail("Demande non annulable dans l'etat " +
                        std::string(request_state_name(request->state)) + ".");
        request->state = RequestState::cancelled;
        request->human_decision = "cancelled_by_requesting_client";
        request->decision_channel = "mcp_requesting_client";
        request->execution_confirmation_channel = "none";
        // A request cancelled after approval may still hold a capability. Dropping it in the same
        // hold that changes the state means no other lane operation can see a cancelled request
        // with one.
        request->capability.reset();
        request->updated_at_ms = state.now();
        return build_local_action_request_view(*request);
    });
}

McpOutcome call_lane_tool(ActionLaneState& state, const json* params, std::string_view session_id) {
    auto read = read_mcp_tool_call(params);
    if (auto* error = std::get_if<JsonRpcError>(&read))
        return std::move(*error);
    const McpToolCall& call = std::get<McpToolCall>(read);
    // Absent arguments become an empty object, so the tools answer with what is actually lacking:
    // an install call without them gets "Modele requis." and not the message for arguments that
    // are no object.
    const json arguments = call.arguments ? *call.arguments : json::object();
    try {
        auto view = run_tool(state, call.name, arguments, session_id);
        // Every refusal a tool returns, including an unknown name or a stopped lane, goes out as
        // -32602, JSON-RPC's invalid params. The internal error code -32603 is kept for a view
        // that cannot be rendered and for exceptions.
        if (!view)
            return JsonRpcError{-32602, view.error()};
        // Text and structured content both come from this one converted value, so they cannot
        // disagree. The text must be rendered before the return statement moves structured away.
        json structured(*view);
        auto text = render_tool_text(structured);
        if (!text)
            return JsonRpcError{-32603, "Vue de demande Action Lane non serialisable."};
        return json{{"content", json::array({{{"type", "text"}, {"text", std::move(*text)}}})},
                    {"structuredContent", std::move(structured)},
                    {"isError", false}};
    } catch (const std::exception& error) {
        // A fault under the lane lock has broken it; the client learns it
        // as an internal error, and every later call as the broken state.
        return JsonRpcError{-32603, error.what()};
    }
}

} // namespace kelvanor
