/*
 * Builds the status document from the stored registry and the in-memory previews. Everything after
 * the clock reading happens under the state's lock: load the registry, prune the previews, sort
 * them, then turn exports and previews into JSON. The helpers turn one export entry into its view,
 * deriving the server state from its timestamps and receipt.
 */
#include "commons/commons_status.hpp"

#include "commons/commons_documents.hpp"
#include "commons/commons_export_entry_record.hpp"
#include "commons/commons_registry.hpp"
#include "commons/commons_server_receipt_record.hpp"
#include "core/json_pointer_lookup.hpp"

#include <algorithm>
#include <vector>

namespace kelvanor {
namespace {

// Limits only the listed exports. network_sent looks at all of them, so it can be true because of
// an entry too old to be listed.
constexpr std::size_t kStatusExportLimit = 20;

// An empty optional becomes JSON null, so the member stays in the document instead of
// disappearing.
template <typename T> json value_or_null(const std::optional<T>& value) {
    return value ? json(*value) : json();
}

// The registry was checked when it was loaded, so every member read here
// is of its type: the views show them as written.
json server_view(const CommonsExportEntryRecord& entry) {
    const json& submitted = entry.server_submitted_at_ms;
    const json& revoked = entry.server_revoked_at_ms;
    // Revocation is tested first because an entry can carry both times: submitted at 100 and
    // revoked at 200 reads "revoked", not "accepted".
    const char* status = !revoked.is_null()     ? "revoked"
                         : !submitted.is_null() ? "accepted"
                                                : "not_submitted";
    std::optional<std::string> declared;
    // The digest comes from the submission receipt even when the entry is revoked, and stays null
    // without one.
    if (entry.server_submission_receipt)
        declared = read_commons_server_receipt(*entry.server_submission_receipt,
                                               CommonsServerReceiptKind::submission)
                       .declaration.digest;
    // network_received is true for revoked entries as well as accepted ones. The string_view there
    // makes the comparison go by characters rather than by pointer.
    return {
        {"status", status},
        {"submitted_at_ms", submitted},
        {"revoked_at_ms", revoked},
        {"receipt_declared_digest", value_or_null(declared)},
        {"network_received", std::string_view(status) != "not_submitted"},
        {"field_test_proof", false},
        {"community_verified", false},
        {"leaderboard_eligible", false},
    };
}

json export_view(const json& entry_json) {
    const CommonsExportEntryRecord entry = read_commons_export_entry(entry_json);
    return {
        {"contribution_id", value_or_null(entry.contribution_id)},
        {"observation_sha256", value_or_null(entry.observation_sha256)},
        {"document_sha256", value_or_null(entry.document_sha256)},
        {"destination", value_or_null(entry.destination)},
        {"filename", value_or_null(entry.filename)},
        {"exported_at_ms", value_or_null(entry.exported_at_ms)},
        {"revoked_at_ms", value_or_null(entry.revoked_at_ms)},
        {"file_deleted", value_or_null(entry.file_deleted)},
        {"contribution", entry.contribution ? *entry.contribution : json()},
        {"server", server_view(entry)},
    };
}

// Counts any entry that holds a submission receipt, whether or not it was revoked later. Anything
// but an array answers false.
bool any_server_submission(const json& exports) {
    return exports.is_array() && std::any_of(exports.begin(), exports.end(), [](const json& e) {
               return read_commons_export_entry(e).server_submission_receipt != nullptr;
           });
}

} // namespace

json commons_exports_view(const json& exports, std::size_t limit) {
    json views = json::array();
    if (!exports.is_array())
        return views;
    // Walks from the end, where the newest entries are expected. The test comes before the
    // decrement, so three entries are visited as 2, 1, 0 and an empty array stops at once without
    // wrapping below zero. A limit of 0 gives an empty list.
    for (std::size_t i = exports.size(); i-- > 0 && views.size() < limit;)
        views.push_back(export_view(exports[i]));
    return views;
}

Result<json> get_benchmark_commons_status(const AppHandle& app, BenchmarkCommonsState& state) {
    // Read once, so loading, pruning and the views share one time. A preview that survives the
    // prune therefore cannot show as "expired" in the same answer.
    const std::uint64_t now = state.now();
    return state.locked([&](CommonsWork& work) -> Result<json> {
        // A failed load returns from here, before the prune, and leaves the previews as they were.
        const LoadedCommonsRegistry loaded = TRY(load_commons_registry(app, now));
        prune_prepared_contributions(work, now);
        // Pointers into the map, valid because the lock is held and nothing is inserted or erased
        // until the views are built.
        std::vector<const PreparedContribution*> previews;
        for (const auto& [id, preview] : work.prepared_contributions)
            previews.push_back(&preview);
        // Newest first; equal times by request id, so one state always
        // lists the same way.
        std::sort(previews.begin(), previews.end(), [](const auto* a, const auto* b) {
            return a->created_at_ms != b->created_at_ms ? a->created_at_ms > b->created_at_ms
                                                        : a->request_id < b->request_id;
        });
        json prepared = json::array();
        for (const PreparedContribution* preview : previews)
            prepared.push_back(commons_preview_view(*preview, now));
        // Both users of this value accept something other than an array: the list is then empty
        // and network_sent false.
        const json& exports = json_at_or_null(loaded.registry, "/exports");
        return json{
            {"schema", "kelvanor.benchmark_commons.status.v1"},
            {"contract_version", kCommonsContractVersion},
            {"mode", "local_export_only"},
            {"upload_available", false},
            {"network_sent", any_server_submission(exports)},
            {"network_operation_in_progress", !work.network_operations.empty()},
            {"field_test_proof", false},
            {"community_verified", false},
            {"leaderboard_available", false},
            {"registry",
             {{"pseudonym", json_at_or_null(loaded.registry, "/pseudonym")},
              {"exports", commons_exports_view(exports, kStatusExportLimit)}}},
            {"prepared", std::move(prepared)},
        };
    });
}

} // namespace kelvanor
