/*
 * Builds the JSON record of one model download and turns it into text with a fixed key order. The
 * record is plain json while it sits in the library slot; the order is applied when it is
 * serialized, from the key tables below. The read and cancel functions take the record from
 * ImageModelLibraryState and send it out through that same serializer, so the page gets one shape
 * from both. The tables and new_model_download_run have to be kept in step.
 */
#include "image/model_download_run.hpp"

#include "core/json_pointer_lookup.hpp"
#include "core/random_id.hpp"
#include "image/run_record_order.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

// The four nested sections are listed here too, which fixes their place among the other keys; the
// serializer then orders the inside of each with its own table.
constexpr const char* kRunFields[] = {
    "schema_version",  "run_id", "status",   "headline",  "summary",  "started_at_ms",
    "completed_at_ms", "model",  "progress", "integrity", "evidence", "failure_class"};
constexpr const char* kModelFields[] = {"id",         "label",   "filename", "expected_size_bytes",
                                        "license_id", "revision"};
constexpr const char* kProgressFields[] = {"bytes_downloaded", "bytes_total", "resumed_from_bytes",
                                           "percent_tenths"};
constexpr const char* kIntegrityFields[] = {"algorithm",       "expected_sha256",
                                            "observed_sha256", "size_verified",
                                            "sha256_verified", "atomic_rename_completed"};
// Also the list of keys new_model_download_run presets to false, so a name added here shows up as
// false in each new record.
constexpr const char* kEvidenceFields[] = {"native_confirmation_recorded",
                                           "source",
                                           "source_url_exposed",
                                           "trusted_redirect_policy",
                                           "proxy_used",
                                           "credentials_sent",
                                           "response_body_persisted",
                                           "partial_file_preserved",
                                           "existing_file_overwritten",
                                           "absolute_path_exposed",
                                           "cloud_inference_used"};

} // namespace

std::uint16_t download_percent_tenths(std::uint64_t downloaded, std::uint64_t total) {
    // Returns before the division below could divide by zero.
    if (total == 0)
        return 0;
    // In 128 bits: a catalog size times 1000 still fits, any 64-bit size too.
    const auto tenths = static_cast<unsigned __int128>(std::min(downloaded, total)) * 1000 / total;
    // The cast loses nothing: capping downloaded at total keeps the quotient between 0 and 1000.
    // For 1000000000 of 4265146304 bytes it is 234.4, cut to 234, which means 23.4 %.
    return static_cast<std::uint16_t>(tenths);
}

std::string new_model_download_run_id() {
    return random_id("imgdl-", 12);
}

json new_model_download_run(std::string run_id, const CatalogModel& model,
                            std::uint64_t partial_bytes, bool partial_detected,
                            std::uint64_t started_at_ms) {
    json run = json::object();
    run["schema_version"] = "kelvanor.comfyui_model_download.v1";
    run["run_id"] = std::move(run_id);
    run["status"] = "starting";
    run["headline"] = "Téléchargement vérifié en préparation";
    run["summary"] = "La source épinglée et la destination ComfyUI viennent d'être revérifiées.";
    run["started_at_ms"] = started_at_ms;
    // Values not known yet are stored as null instead of being left out, so the key is there from
    // the first read.
    run["completed_at_ms"] = nullptr;
    run["model"] = {{"id", model.id},
                    {"label", model.label},
                    {"filename", model.filename},
                    {"expected_size_bytes", model.size_bytes},
                    {"license_id", model.license_id},
                    {"revision", model.revision}};
    // Both byte counts start at the size of the partial file. A fresh download starts with 0 in
    // both.
    run["progress"] = {
        {"bytes_downloaded", partial_bytes},
        {"bytes_total", model.size_bytes},
        {"resumed_from_bytes", partial_bytes},
        {"percent_tenths", download_percent_tenths(partial_bytes, model.size_bytes)}};
    // The expected hash comes from the catalog row; nothing has been checked at registration, so
    // the observed hash is null and the three flags are false.
    run["integrity"] = {{"algorithm", "SHA-256"},     {"expected_sha256", model.sha256},
                        {"observed_sha256", nullptr}, {"size_verified", false},
                        {"sha256_verified", false},   {"atomic_rename_completed", false}};
    json evidence = json::object();
    // Must run before the assignments below, which replace some of these defaults; "source" even
    // changes from false to a string.
    for (const char* key : kEvidenceFields)
        evidence[key] = false;
    evidence["native_confirmation_recorded"] = true;
    evidence["source"] = "pinned_hugging_face_revision";
    evidence["trusted_redirect_policy"] = true;
    evidence["partial_file_preserved"] = partial_detected;
    run["evidence"] = std::move(evidence);
    run["failure_class"] = nullptr;
    return run;
}

std::string serialize_model_download_run(const json& record) {
    ordered_json out = in_order(record, kRunFields);
    // Assigning to a key that ordered_json already holds keeps its position, so the sections stay
    // where kRunFields put them. A missing section falls back to an empty object.
    out["model"] = in_order(json_copy_or(record, "/model", json::object()), kModelFields);
    out["progress"] = in_order(json_copy_or(record, "/progress", json::object()), kProgressFields);
    out["integrity"] =
        in_order(json_copy_or(record, "/integrity", json::object()), kIntegrityFields);
    out["evidence"] = in_order(json_copy_or(record, "/evidence", json::object()), kEvidenceFields);
    return declared_json_text(out);
}

Result<std::string> get_comfyui_model_download(ImageModelLibraryState& state,
                                               const std::optional<std::string>& run_id) {
    const json record = TRY(state.get(run_id));
    // An empty slot or another run's id arrives here as a null record. It is answered before the
    // serializer, which would build an object.
    if (record.is_null())
        return std::string("null");
    return serialize_model_download_run(record);
}

Result<std::string> cancel_comfyui_model_download(ImageModelLibraryState& state,
                                                  std::string_view run_id) {
    // A refusal leaves through TRY with the state's own text. On success the text already shows
    // the status after the request, so no second read is needed.
    return serialize_model_download_run(TRY(state.cancel(run_id)));
}

} // namespace kelvanor
