/*
 * Works out whether a catalog model can be installed, resumed or must be refused, and describes
 * the answer as a plan for display. `build_model_install_plan` inspects the final name, then the
 * partial file, then the free space, and `plan_status` reduces those findings to one status that
 * selects the French texts. Building a plan writes nothing to the store, though it may hash a
 * complete model file. A missing ComfyUI configuration still yields a plan, while an unknown id or
 * a name that cannot be inspected is an error.
 */
#include "image/comfyui_install_plan.hpp"

#include "core/declared_json.hpp"
#include "core/json_decode.hpp"
#include "platform/file_digest.hpp"
#include "platform/file_io.hpp"
#include "platform/linux/mount_points.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

struct StatusTexts {
    std::string_view status, headline, summary, action_label;
};

// Keyed by the strings that `plan_status` returns. A status added there needs a row here, or the
// search in `build_model_install_plan` finds nothing and leaves the plan's texts unset.
constexpr StatusTexts kStatusTexts[] = {
    {"installed_verified", "Modèle déjà installé et vérifié",
     "Le fichier final correspond exactement à la taille et au SHA-256 du catalogue.",
     "Déjà installé"},
    {"existing_conflict", "Fichier existant différent",
     "Kelvanor refuse de remplacer un fichier portant déjà ce nom.", "Installation bloquée"},
    {"partial_conflict", "Fichier partiel incohérent",
     "Le temporaire géré par Kelvanor dépasse la taille officielle et ne sera pas repris.",
     "Reprise bloquée"},
    {"storage_unknown", "Espace disque non confirmé",
     "Kelvanor ne peut pas garantir la place nécessaire sur le volume ComfyUI.",
     "Installation bloquée"},
    {"storage_insufficient", "Espace disque insuffisant",
     "Libérez de l'espace sur le volume des modèles ComfyUI avant de continuer.",
     "Installation bloquée"},
    {"ready_to_resume", "Reprise vérifiée disponible",
     "Le fichier partiel géré par Kelvanor peut reprendre depuis son dernier octet.",
     "Reprendre et vérifier"},
    {"ready", "Modèle prêt à télécharger",
     "La destination, l'espace disque et la source épinglée ont été vérifiés.",
     "Télécharger et vérifier"},
};

// Whatever occupies the final name is a conflict until its size and hash prove it to be the
// catalog file.
Result<PlanExistingFile> inspect_final_name(const fs::path& final_path, const CatalogModel& model) {
    PlanExistingFile existing;
    const auto info = inspect_path(final_path);
    if (!info)
        return fail("Impossible d'inspecter le nom final du modèle.");
    if (info->kind == PathKind::absent)
        return existing;
    existing.status = "conflict";
    existing.detected = true;
    existing.size_bytes = info->size;
    // A folder or a link is never hashed nor followed.
    if (info->kind != PathKind::regular || *existing.size_bytes != model.size_bytes)
        return existing;
    existing.size_matches = true;
    // This reads the whole file, which takes time for a large model. A failed hash is not an error
    // here: the status stays "conflict" with `size_matches` true, so the name remains blocked.
    const auto digest = sha256_file(final_path, FinalLink::refuse);
    if (digest && *digest == model.sha256) {
        existing.status = "verified";
        existing.sha256_verified = true;
    }
    return existing;
}

// The space of the volume holding `folder`, measured at its first existing
// ancestor when it does not exist yet.
std::optional<std::uint64_t> available_space(fs::path folder, const VolumeProbe& volumes) {
    std::error_code error;
    // The error code overload does not throw; a folder that cannot be examined reads as missing
    // and the walk goes on upward. For /data/models/checkpoints with only /data present, the loop
    // stops at /data.
    while (!fs::exists(folder, error)) {
        fs::path parent = folder.parent_path();
        // Ends the walk where no parent is left: a relative path runs out to an empty one, and the
        // root is its own parent.
        if (parent.empty() || parent == folder)
            return std::nullopt;
        folder = std::move(parent);
    }
    const auto mounts = volumes.mount_points();
    // Gives the position of the holding mount in the list, which is why the list is kept in a
    // local.
    const auto holder = mount_holding(mounts, folder.string());
    if (!holder)
        return std::nullopt;
    return volumes.available_bytes(mounts[*holder]);
}

// The order decides which reason is shown when several apply. The final name comes first, so an
// installed model reads as installed even on a full disk or beside an oversized partial file.
std::string_view plan_status(const PlanExistingFile& existing, const PlanStorage& storage,
                             std::uint64_t partial) {
    if (existing.status == "verified")
        return "installed_verified";
    if (existing.status == "conflict")
        return "existing_conflict";
    // Strictly greater: a partial file of exactly the model's size is not a conflict and can still
    // be "ready_to_resume".
    if (partial > storage.model_size_bytes)
        return "partial_conflict";
    if (!storage.available_bytes)
        return "storage_unknown";
    // Space equal to the requirement is enough, in line with the `sufficient` field of the plan.
    if (*storage.available_bytes < storage.required_bytes)
        return "storage_insufficient";
    return partial > 0 ? "ready_to_resume" : "ready";
}

// Stands in for a full plan when the store is not known. The status and texts come from the
// configuration error, and the sizes assume a download from the first byte, since no partial file
// could be looked at.
ModelInstallPlan unavailable_plan(const CatalogModel& model, const ComfyuiConfigError& error) {
    ModelInstallPlan plan;
    plan.status = error.code;
    plan.headline = error.title;
    plan.summary = error.detail;
    plan.action_label = "Installation indisponible";
    plan.model = model;
    plan.storage.model_size_bytes = model.size_bytes;
    plan.storage.bytes_to_download = model.size_bytes;
    // Saturating, so a huge size stays at the maximum instead of wrapping round to a small
    // requirement.
    plan.storage.required_bytes = saturating_add(model.size_bytes, kModelStorageReserveBytes);
    plan.existing.status = "unknown";
    return plan;
}

ordered_json optional_bytes(const std::optional<std::uint64_t>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

} // namespace

Result<ImageModelRequest> ImageModelRequest::from_value(const json& value) {
    const auto reader = TRY(RecordReader::open(value, "ImageModelRequest", 1));
    // A missing `model_id` becomes an empty string here, so refusing it is left to the catalog
    // lookup.
    return ImageModelRequest{TRY(reader.optional<std::string>(0, "model_id")).value_or("")};
}

// The mount list is read at each call of the probe, so a volume mounted later is seen by the next
// plan.
VolumeProbe VolumeProbe::system() {
    return {[] { return read_mount_points(ProbeEnv::from_process()); }, mount_available_bytes};
}

// Returns the number of bytes already downloaded. An absent file and an empty one both give 0, so
// either way the download starts from the beginning.
std::expected<std::uint64_t, PartialFailure> inspect_partial_file(const fs::path& partial) {
    const auto info = inspect_path(partial);
    if (!info)
        return std::unexpected(PartialFailure{"partial_unreadable",
                                              "Le fichier temporaire ne peut pas être inspecté."});
    if (info->kind == PathKind::absent)
        return 0;
    // A folder or a link under the reserved name is a failure and not a size, so that it is never
    // taken for bytes to resume.
    if (info->kind == PathKind::folder || info->kind == PathKind::link)
        return std::unexpected(PartialFailure{
            "partial_conflict", "Le nom temporaire réservé est occupé par un élément non fiable."});
    return info->size;
}

Result<ModelInstallPlan>
build_model_install_plan(const CatalogModel& model,
                         const std::expected<fs::path, ComfyuiConfigError>& models,
                         const VolumeProbe& volumes) {
    // Returned as a successful plan, so the caller can show the configuration problem in the same
    // layout as the other statuses.
    if (!models)
        return unavailable_plan(model, models.error());
    const fs::path folder = checkpoints_folder(*models);
    // Built first because both inspections below use its paths; it is moved into the plan at the
    // end, so the plan describes the same files that were examined.
    ModelDownloadJob job{catalog_model_path(*models, model), managed_partial_path(*models, model),
                         model};
    ModelInstallPlan plan;
    plan.model = model;
    plan.store_detected = true;
    plan.existing = TRY(inspect_final_name(job.final_path, model));
    const auto partial = inspect_partial_file(job.partial_path);
    // Only the message is passed on; the failure's code is dropped because this function reports
    // plain text errors.
    if (!partial)
        return fail(partial.error().message);
    const std::uint64_t s = model.size_bytes;
    const std::uint64_t p = *partial;

    plan.storage.available_bytes = available_space(folder, volumes);
    plan.storage.model_size_bytes = s;
    // The sizes are unsigned, so `min` keeps an oversized partial file from wrapping the
    // difference. With s = 10, p = 4 leaves 6 to download and p = 12 leaves 0.
    plan.storage.bytes_to_download = s - std::min(p, s);
    // Once the partial file has reached the full size nothing more is required, not even the
    // reserve. Below that, the reserve is added to the missing bytes only, not to the whole model.
    plan.storage.required_bytes =
        p >= s ? 0 : saturating_add(plan.storage.bytes_to_download, kModelStorageReserveBytes);
    // Unknown space counts as insufficient, while `available_bytes` itself stays empty so that
    // `plan_status` can tell the two apart.
    plan.storage.sufficient = plan.storage.available_bytes &&
                              *plan.storage.available_bytes >= plan.storage.required_bytes;
    // A complete partial file is still resumable, as its hash remains to be checked. With s = 10,
    // p = 10 is resumable, while p = 0 and p = 11 are not.
    plan.partial = {p > 0, p, p >= 1 && p <= s};

    const std::string_view status = plan_status(plan.existing, plan.storage, p);
    for (const auto& texts : kStatusTexts) {
        if (texts.status == status) {
            plan.status = texts.status;
            plan.headline = texts.headline;
            plan.summary = texts.summary;
            plan.action_label = texts.action_label;
        }
    }
    // These are the two statuses under which a download may start; the others block the action,
    // including "installed_verified".
    plan.action_available = status == "ready" || status == "ready_to_resume";
    plan.warnings = {
        "Le modèle occupe plusieurs Go et son téléchargement peut durer longtemps.",
        "La licence du modèle reste distincte de celle de Local Tarvelo.",
        "Une estimation VRAM ne garantit ni vitesse, ni qualité, ni compatibilité avec tous les "
        "workflows."};
    plan.job = std::move(job);
    return plan;
}

// A configuration error is handed on inside the expected value instead of being returned here, so
// the other overload can turn it into an unavailable plan.
Result<ModelInstallPlan> build_model_install_plan(std::string_view model_id,
                                                  const CatalogLookup& lookup) {
    const auto model = lookup(model_id);
    if (!model)
        return fail(std::string(kCatalogModelMissingText));
    return build_model_install_plan(*model, read_comfyui_desktop_config(), VolumeProbe::system());
}

// The job's paths are left out of the text, in keeping with the `absolute_path_exposed` flags.
// Insertion order is kept, so moving a line changes the output.
std::string serialize_model_install_plan(const ModelInstallPlan& plan) {
    const CatalogModel& m = plan.model;
    ordered_json out = ordered_json::object();
    out["schema_version"] = "kelvanor.comfyui_model_install_plan.v1";
    out["catalog_version"] = std::string(kModelCatalogVersion);
    out["status"] = plan.status;
    out["headline"] = plan.headline;
    out["summary"] = plan.summary;
    out["action_available"] = plan.action_available;
    out["action_label"] = plan.action_label;
    out["model"] = ordered_json{{"id", m.id},
                                {"label", m.label},
                                {"filename", m.filename},
                                {"size_bytes", m.size_bytes},
                                {"sha256", m.sha256},
                                {"license_id", m.license_id},
                                {"publisher", m.publisher},
                                {"revision", m.revision}};
    out["destination"] = ordered_json{{"category", "checkpoints"},
                                      {"store_detected", plan.store_detected},
                                      {"absolute_path_exposed", false}};
    // An unknown amount of free space is written as null, which a reader can tell from a full disk
    // at 0.
    out["storage"] = ordered_json{{"available_bytes", optional_bytes(plan.storage.available_bytes)},
                                  {"model_size_bytes", plan.storage.model_size_bytes},
                                  {"bytes_to_download", plan.storage.bytes_to_download},
                                  {"reserve_bytes", kModelStorageReserveBytes},
                                  {"required_bytes", plan.storage.required_bytes},
                                  {"sufficient", plan.storage.sufficient}};
    out["existing"] = ordered_json{{"status", plan.existing.status},
                                   {"detected", plan.existing.detected},
                                   {"size_bytes", optional_bytes(plan.existing.size_bytes)},
                                   {"size_matches", plan.existing.size_matches},
                                   {"sha256_verified", plan.existing.sha256_verified}};
    out["partial"] = ordered_json{{"detected", plan.partial.detected},
                                  {"bytes", plan.partial.bytes},
                                  {"resumable", plan.partial.resumable},
                                  {"managed_by_kelvanor", true}};
    // Constants that do not depend on the plan. They describe how the download behaves, so a
    // change to that behaviour has to be carried over here by hand.
    out["boundaries"] = ordered_json{{"source_fixed_by_catalog", true},
                                     {"https_only", true},
                                     {"trusted_redirect_hosts_only", true},
                                     {"credentials_sent", false},
                                     {"proxy_used", false},
                                     {"temporary_file_used", true},
                                     {"final_name_created_before_hash", false},
                                     {"existing_file_overwritten", false},
                                     {"response_body_persisted", false},
                                     {"absolute_path_exposed", false}};
    out["warnings"] = plan.warnings;
    return declared_json_text(out);
}

} // namespace kelvanor
