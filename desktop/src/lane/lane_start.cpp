/*
 * Takes a start request through three stages: decoding, checking, and opening after consent. The
 * from_value functions settle shape and type, validate_lane_start_request turns the result into a
 * CheckedLaneStart with trimmed and bounded values, and start_local_action_lane shows that scope
 * to the user before open_local_action_lane binds a port. The server thread and the installed
 * session then share the stop flag and the end time, so a change made through one reaches the
 * other. Errors are returned as texts at the first failing step.
 */
#include "lane/lane_start.hpp"

#include "core/json_decode.hpp"
#include "core/plain_text.hpp"
#include "core/random_id.hpp"
#include "core/sha256.hpp"
#include "core/unicode_text.hpp"
#include "lane/lane_export.hpp"
#include "lane/lane_server.hpp"
#include "mcp/loopback_session.hpp"
#include "ollama/ollama_cli.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor {
namespace {

constexpr std::size_t kMaxAllowedModels = 96;
// Counted in bytes of the report's content, not in characters; a report of exactly this size is
// still accepted.
constexpr std::size_t kMaxExportBytes = 2'097'152;

// An absent size is valid and stays absent. A present one must be finite, which rules out NaN and
// infinity, and lie between 0 and max with both ends included: with max 2048, 2048 passes and
// 2048.5 fails with the label in the error text.
Result<std::optional<double>> checked_size(std::optional<double> size, double max,
                                           std::string_view label) {
    if (size && !(std::isfinite(*size) && *size >= 0 && *size <= max))
        return fail(std::string(label) + " invalide.");
    return size;
}

// Changes only A to Z and leaves other bytes as they are, so the result does not depend on the
// locale and multi-byte characters stay whole.
std::string ascii_lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A list of allowed bytes, so path separators, spaces, colons and non-ASCII characters are
// excluded without being named.
bool is_export_name_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// The shortest accepted name is ".md" itself, hence the lower bound of 3. The suffix is
// case-sensitive, so R.MD fails, and two dots in a row are refused anywhere, even in a..md, where
// each byte alone would be allowed.
bool is_export_filename(std::string_view name) {
    if (name.size() < 3 || name.size() > 120 || name.find("..") != std::string_view::npos ||
        !name.ends_with(".md"))
        return false;
    return std::all_of(name.begin(), name.end(), is_export_name_byte);
}

// Refuses a bad name, runtime or size, but bends the timeout into range: absent gives 45, 0 gives
// 5 and 1000 gives 180.
Result<ActionModelSnapshot> check_model_entry(const ActionModelSnapshotInput& entry) {
    ActionModelSnapshot checked;
    checked.model = TRY(validate_ollama_model_name(entry.model));
    checked.runtime = TRY(normalize_lane_runtime(entry.runtime));
    checked.installed = entry.installed;
    checked.estimated_download_gb =
        TRY(checked_size(entry.estimated_download_gb, 2048, "Taille estimee"));
    checked.estimated_upper_gb = TRY(checked_size(entry.estimated_upper_gb, 2048, "Taille haute"));
    checked.required_free_gb = TRY(checked_size(entry.required_free_gb, 4096, "Espace requis"));
    checked.benchmark_timeout_seconds =
        std::clamp<std::uint64_t>(entry.benchmark_timeout_seconds.value_or(45), 5, 180);
    return checked;
}

} // namespace

// Each read names both a position and a key, because the value may be an array or an object. The
// positions are therefore part of the input format: reordering them would change the meaning of
// the array form.
Result<ActionLaneClient> ActionLaneClient::from_value(const json& value) {
    auto reader = TRY(RecordReader::open(value, "ActionLaneClient", 2));
    ActionLaneClient client;
    client.id = TRY(reader.required<std::string>(0, "id"));
    client.label = TRY(reader.required<std::string>(1, "label"));
    return client;
}

// The three sizes and the timeout may be absent or null; they stay empty here, and
// check_model_entry decides what an empty one means.
Result<ActionModelSnapshotInput> ActionModelSnapshotInput::from_value(const json& value) {
    auto reader = TRY(RecordReader::open(value, "ActionModelSnapshot", 7));
    ActionModelSnapshotInput entry;
    entry.model = TRY(reader.required<std::string>(0, "model"));
    entry.runtime = TRY(reader.required<std::string>(1, "runtime"));
    entry.installed = TRY(reader.required<bool>(2, "installed"));
    entry.estimated_download_gb = TRY(reader.optional<double>(3, "estimated_download_gb"));
    entry.estimated_upper_gb = TRY(reader.optional<double>(4, "estimated_upper_gb"));
    entry.required_free_gb = TRY(reader.optional<double>(5, "required_free_gb"));
    entry.benchmark_timeout_seconds =
        TRY(reader.optional<std::uint64_t>(6, "benchmark_timeout_seconds"));
    return entry;
}

Result<ActionExportSnapshot> ActionExportSnapshot::from_value(const json& value) {
    auto reader = TRY(RecordReader::open(value, "ActionExportSnapshot", 4));
    ActionExportSnapshot snapshot;
    snapshot.format = TRY(reader.required<std::string>(0, "format"));
    snapshot.filename = TRY(reader.required<std::string>(1, "filename"));
    snapshot.destination = TRY(reader.required<std::string>(2, "destination"));
    snapshot.content = TRY(reader.required<std::string>(3, "content"));
    return snapshot;
}

// Only shape and types are settled at this stage. A ttl of -5 already fails here because it does
// not fit an unsigned integer, while a ttl of 5 decodes and is raised to the minimum later.
Result<StartLocalActionLaneRequest> StartLocalActionLaneRequest::from_value(const json& value) {
    auto reader = TRY(RecordReader::open(value, "StartLocalActionLaneRequest", 5));
    StartLocalActionLaneRequest request;
    request.schema = TRY(reader.required<std::string>(0, "schema"));
    request.client = TRY(reader.required<ActionLaneClient>(1, "client"));
    request.allowed_models =
        TRY(reader.required<std::vector<ActionModelSnapshotInput>>(2, "allowed_models"));
    request.export_snapshot = TRY(reader.optional<ActionExportSnapshot>(3, "export_snapshot"));
    request.ttl_seconds = TRY(reader.optional<std::uint64_t>(4, "ttl_seconds"));
    return request;
}

// Format, filename and destination are compared after trimming but with their case, so "Markdown"
// is refused. The content is neither trimmed nor changed, and the digest is taken over exactly the
// bytes that are stored beside it.
Result<FrozenActionExport> validate_export_snapshot(const ActionExportSnapshot& snapshot) {
    if (trim_white_space(snapshot.format) != "markdown")
        return fail("Seul l'export Markdown est autorise en v0.");
    const std::string_view filename = trim_white_space(snapshot.filename);
    if (!is_export_filename(filename))
        return fail("Nom de fichier export invalide.");
    const std::string_view destination = trim_white_space(snapshot.destination);
    if (destination != "downloads" && destination != "app_data")
        return fail("Destination export non autorisee.");
    if (snapshot.content.empty() || snapshot.content.size() > kMaxExportBytes)
        return fail("Contenu export absent ou trop volumineux.");
    return FrozenActionExport{"markdown", std::string(filename), std::string(destination),
                              snapshot.content, sha256_hex(snapshot.content)};
}

// The order of the checks decides which error a request with several faults gets, and the tests
// rely on it. The schema comes first because the other fields mean nothing under another contract.
Result<CheckedLaneStart> validate_lane_start_request(const StartLocalActionLaneRequest& request) {
    if (request.schema != "kelvanor.local_action_lane_start.v0")
        return fail("Contrat de demarrage Action Lane invalide.");
    CheckedLaneStart start;
    start.client_id = TRY(check_lane_identifier(request.client.id, "Identifiant client"));
    // Trimming comes before the cut so that leading space does not use up any of the 100
    // characters. A label made of white space alone ends up empty and is refused.
    start.client_label = std::string(first_scalars(trim_white_space(request.client.label), 100));
    if (start.client_label.empty())
        return fail("Libelle client requis.");
    // Checked before the loop, so an oversized list is refused without looking at its entries.
    if (request.allowed_models.size() > kMaxAllowedModels)
        return fail("Trop de modeles dans le snapshot Action Lane.");
    for (const auto& entry : request.allowed_models) {
        ActionModelSnapshot checked = TRY(check_model_entry(entry));
        // The key uses the normalized runtime and the lowered name, so two entries that differ
        // only in casing or in a runtime alias collide: Qwen3:8B on "ollama" and qwen3:8b on
        // "windows" count as duplicates. The entry itself keeps the spelling it came with. The key
        // must be built before checked is moved into the map.
        std::string key = ascii_lower(checked.model) + "::" + checked.runtime;
        if (!start.allowed_models.emplace(std::move(key), std::move(checked)).second)
            return fail("Modele duplique dans le snapshot Action Lane.");
    }
    if (request.export_snapshot)
        start.export_snapshot = TRY(validate_export_snapshot(*request.export_snapshot));
    // A lifetime out of range is adjusted, not refused: absent gives 900, 0 gives 60 and 5000
    // gives 1800. The consent text shows the adjusted value.
    start.ttl_seconds = std::clamp<std::uint64_t>(request.ttl_seconds.value_or(900), 60, 1800);
    return start;
}

ConfirmDialog build_lane_consent_text(const CheckedLaneStart& start) {
    // Rounds up so that the text never promises less time than the lane gets: 61 seconds give 120
    // / 60 = 2 minutes, while 60 give 119 / 60 = 1.
    const std::uint64_t minutes = (start.ttl_seconds + 59) / 60;
    const std::size_t models = start.allowed_models.size();
    ConfirmDialog dialog;
    dialog.title = "Ouvrir la voie d'action MCP";
    dialog.message = "Autoriser " + start.client_label +
                     " a preparer des demandes locales pendant " + std::to_string(minutes) +
                     " minutes ?\n\nPerimetre fige : " + std::to_string(models) + " modele" +
                     (models == 1 ? "" : "s") + " et " +
                     (start.export_snapshot ? "un rapport fige" : "aucun rapport") +
                     ".\n5 outils MCP peuvent uniquement preparer, lire ou annuler une demande.\n"
                     "Aucun outil MCP ne peut approuver ni executer une action.\n"
                     "Chaque action exige ensuite une autorisation native puis une confirmation "
                     "native d'execution.\n\n"
                     "Aucun port ne sera ouvert avant votre confirmation dans cette boite de "
                     "dialogue systeme.";
    dialog.confirm_label = "Ouvrir la voie";
    dialog.cancel_label = "Annuler";
    return dialog;
}

Result<ordered_json> open_local_action_lane(const std::shared_ptr<ActionLaneState>& state,
                                            CheckedLaneStart start,
                                            std::shared_ptr<Runtime> runtime) {
    remove_stale_report_temporaries();
    // The bind comes before the session is built because the base URL needs the port, and a failed
    // bind returns before any thread or lane exists.
    auto listener = TRY_SAYING("Ouverture Action Lane impossible: ", LoopbackListener::bind());
    const std::string base_url = "http://127.0.0.1:" + std::to_string(listener->port());
    // The lifetime is in seconds and the clock in milliseconds: 900 seconds add 900,000.
    const std::uint64_t expires_at_ms = state->now() + start.ttl_seconds * 1000;
    // The shared end time starts equal to the expiry. It can be lowered later to end the lane
    // sooner, while expires_at_ms keeps the value announced to the client.
    LaneServerSession server{bearer_token(), random_id("als-", 12), expires_at_ms,
                             std::make_shared<std::atomic<std::uint64_t>>(expires_at_ms)};

    ActionLaneSession session;
    session.session_id = server.session_id;
    session.client_id = start.client_id;
    session.client_label = start.client_label;
    session.base_url = base_url;
    session.expires_at_ms = server.expires_at_ms;
    // Models and report are held as shared constants, so copies of the session share one frozen
    // scope. Only these parts of start are moved out; ttl_seconds is still read for the reply.
    session.allowed_models = std::make_shared<const AllowedModels>(std::move(start.allowed_models));
    if (start.export_snapshot)
        session.export_snapshot =
            std::make_shared<const FrozenActionExport>(std::move(*start.export_snapshot));
    session.stop_flag = std::make_shared<std::atomic<bool>>(false);
    session.running_flag = std::make_shared<std::atomic<bool>>(false);
    // Session and server hold the same atomic, not two copies of a number; that is what lets a
    // change made on the session side end the running loop.
    session.ends_at_ms = server.ends_at_ms;

    // The reply is filled before server and session are moved away below, since it reads the token
    // from one and the ids from the other.
    ordered_json reply = lane_document_head(true, base_url);
    reply["token"] = server.token;
    reply["session_id"] = session.session_id;
    reply["client_id"] = session.client_id;
    reply["client_label"] = session.client_label;
    reply["expires_at_ms"] = session.expires_at_ms;
    reply["ttl_seconds"] = start.ttl_seconds;
    reply["bind"] = "127.0.0.1";
    reply["enabled_by_default"] = false;
    reply["token_persisted"] = false;
    reply["queue_persisted"] = false;
    reply["actions_execute_over_mcp"] = false;

    // The thread confirms before the session becomes the lane, so no status
    // read ever finds a lane without a server; a thread that cannot start or
    // does not confirm leaves the previous lane as it was.
    const auto stop_flag = session.stop_flag;
    const bool confirmed = start_confirmed_server_thread(
        session.running_flag,
        [listener = std::shared_ptr<LoopbackListener>(std::move(listener)), state,
         server = std::move(server), stop_flag, runtime = std::move(runtime)] {
            serve_local_action_lane(runtime->blocking, *listener, *state, server, *stop_flag);
        });
    if (!confirmed) {
        // The thread may still come up after the wait was given up, so the flag is raised to make
        // a late loop end instead of serving a lane that was never installed.
        stop_flag->store(true);
        return fail("Demarrage Action Lane non confirme.");
    }
    // By now the thread is already serving. If the state refuses the session, the loop must be
    // stopped here, through the copy of the flag kept above, because session has been moved from.
    if (auto installed = state->install(std::move(session)); !installed) {
        stop_flag->store(true);
        return fail(installed.error());
    }
    return reply;
}

// The checks run before the dialog, so the user is asked only about a scope that could be opened,
// and the port is bound only after a yes. A dialog that fails returns its own error, while a
// refusal returns the text starting with local_action_lane_cancelled_by_user.
Result<ordered_json> start_local_action_lane(const AppHandle& app,
                                             const std::shared_ptr<ActionLaneState>& state,
                                             const StartLocalActionLaneRequest& request) {
    CheckedLaneStart start = TRY(validate_lane_start_request(request));
    if (!TRY(confirm_in_native_dialog(app, build_lane_consent_text(start))))
        return fail("local_action_lane_cancelled_by_user: voie d'action locale non ouverte");
    return open_local_action_lane(state, std::move(start), app.runtime);
}

} // namespace kelvanor
