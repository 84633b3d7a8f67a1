/*
 * Resolves a catalog id to a row and a file path, measures that file against the row, and deletes
 * it when both size and hash match. Verification and removal share `locate` and
 * `check_model_file`, so both judge the file by the same steps. The removal command keeps no
 * result from its preflight: after the dialog it resolves the id and hashes the file afresh, since
 * the user may take any time to answer. A missing file or a wrong size comes back as a status in a
 * successful result, while an error means the check itself could not be carried out.
 */
#include "image/catalog_model_check.hpp"

#include "core/blocking_work.hpp"
#include "core/clock.hpp"
#include "core/declared_json.hpp"
#include "image/comfyui_model_store.hpp"
#include "platform/file_digest.hpp"

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInspectFailedText = "Impossible d'inspecter le modèle du catalogue.";
constexpr std::string_view kHashFailedText = "Impossible de calculer le SHA-256 du modèle.";

// The catalog row and the path of its file in the configured store.
Result<std::pair<CatalogModel, fs::path>> locate(std::string_view model_id,
                                                 const CatalogLookup& lookup) {
    auto model = lookup(model_id);
    if (!model)
        return fail(std::string(kCatalogModelMissingText));
    const auto models = read_comfyui_desktop_config();
    if (!models)
        return fail(std::string(models.error().detail));
    // Built before the row is moved into the pair below, because the path is derived from that
    // row.
    fs::path path = catalog_model_path(*models, *model);
    return std::pair{std::move(*model), std::move(path)};
}

} // namespace

// Sets the status to the worst outcome still possible and improves it as each step passes, so an
// early return already carries the right answer.
Result<ModelVerification> check_model_file(const CatalogModel& model, const fs::path& path) {
    ModelVerification out;
    out.model = model;
    out.status = "not_found";
    const auto named = inspect_path(path);
    if (!named)
        return fail(std::string(kInspectFailedText));
    // Absent, a folder or a link is "not found", even a link to the right file.
    if (named->kind != PathKind::regular)
        return out;
    out.status = "mismatch";
    out.observed_size_bytes = named->size;
    // A wrong size settles the matter without reading the file. With a row of 3 bytes and a file
    // holding "ab", the result is "mismatch" with an observed size of 2 and no observed hash.
    if (*out.observed_size_bytes != model.size_bytes)
        return out;
    // Opened without following a link, and only if it is still the file the
    // name showed: a file swapped in after the inspection is never read.
    const auto fd = open_regular_file(path, FileAccess::read);
    // A comparison that itself fails counts as a different file, through `value_or(false)`.
    if (!fd || !same_file(*fd, named->identity).value_or(false))
        return fail(std::string(kHashFailedText));
    const auto digest = sha256_descriptor(*fd);
    if (!digest)
        return fail(std::string(kHashFailedText));
    out.observed_sha256 = *digest;
    // Reached only after the size test passed, so a file of the right length with other contents
    // reports a verified size and a failed hash.
    out.size_verified = true;
    out.sha256_verified = *digest == model.sha256;
    out.status = out.sha256_verified ? "verified" : "mismatch";
    // Filled in only once a hash was computed. The earlier returns leave the default, so check
    // `sha256_verified` before relying on it.
    out.identity = named->identity;
    return out;
}

Result<ModelVerification> verify_catalog_model(std::string_view model_id,
                                               const CatalogLookup& lookup) {
    const auto [model, path] = TRY(locate(model_id, lookup));
    return check_model_file(model, path);
}

std::string serialize_model_verification(const ModelVerification& v) {
    ordered_json out = ordered_json::object();
    out["schema_version"] = "kelvanor.comfyui_model_verification.v1";
    out["model_id"] = v.model.id;
    out["label"] = v.model.label;
    out["status"] = v.status;
    out["filename"] = v.model.filename;
    out["expected_size_bytes"] = v.model.size_bytes;
    // An unmeasured value is written as null, so the key is present in each outcome.
    out["observed_size_bytes"] =
        v.observed_size_bytes ? ordered_json(*v.observed_size_bytes) : ordered_json(nullptr);
    out["expected_sha256"] = v.model.sha256;
    out["observed_sha256"] =
        v.observed_sha256 ? ordered_json(*v.observed_sha256) : ordered_json(nullptr);
    out["size_verified"] = v.size_verified;
    out["sha256_verified"] = v.sha256_verified;
    out["file_contents_exported"] = false;
    out["absolute_path_exposed"] = false;
    return declared_json_text(out);
}

Result<RemovalConfirmation> prepare_catalog_model_removal(ImageModelLibraryState& state,
                                                          std::string_view model_id,
                                                          const CatalogLookup& lookup) {
    // Comes first so that a busy library is refused before a large file is hashed.
    TRY(state.check_idle());
    ModelVerification verification = TRY(verify_catalog_model(model_id, lookup));
    // "not_found" and "mismatch" are successful verifications, so they have to be turned into a
    // refusal here; both give the same text.
    if (!verification.sha256_verified)
        return fail("Seul un modèle du catalogue vérifié peut être supprimé par Kelvanor.");
    ConfirmDialog dialog{"Supprimer un modèle ComfyUI",
                         "Local Tarvelo va supprimer le modèle vérifié suivant de la catégorie "
                         "checkpoints :\n\n" +
                             verification.model.label + "\n" + verification.model.filename +
                             "\n\nLe SHA-256 sera revérifié juste avant la suppression. Aucun "
                             "autre fichier ne sera touché.",
                         "Supprimer le modèle", "Conserver"};
    return RemovalConfirmation{std::move(verification), std::move(dialog)};
}

Result<ModelRemoval> remove_catalog_model(ImageModelLibraryState& state, std::string_view model_id,
                                          const CatalogLookup& lookup) {
    // Asked again because the library may have become busy while the dialog was open.
    TRY(state.check_idle());
    const auto [model, path] = TRY(locate(model_id, lookup));
    // The fresh hash replaces the one shown to the user, and its identity is what the name is
    // compared with below.
    const ModelVerification again = TRY(check_model_file(model, path));
    constexpr std::string_view kChanged =
        "Le modèle a changé depuis la confirmation ; suppression refusée.";
    if (!again.sha256_verified)
        return fail(std::string(kChanged));
    // Only the file just hashed: another one put under the name meanwhile stays.
    const auto named = inspect_path(path);
    if (!named || named->kind != PathKind::regular || named->identity != again.identity)
        return fail(std::string(kChanged));
    if (!remove_file(path))
        return fail("Impossible de supprimer le modèle vérifié.");
    return ModelRemoval{model, now_ms()};
}

std::string serialize_model_removal(const ModelRemoval& removal) {
    ordered_json out = ordered_json::object();
    out["schema_version"] = "kelvanor.comfyui_model_removal.v1";
    out["model_id"] = removal.model.id;
    out["label"] = removal.model.label;
    out["status"] = "removed";
    out["filename"] = removal.model.filename;
    out["removed_at_ms"] = removal.removed_at_ms;
    // These flags are constants: `remove_catalog_model` returns a removal only after its own hash
    // check matched, and it deletes a single path.
    out["sha256_verified_before_removal"] = true;
    out["partial_removed"] = false;
    out["other_files_removed"] = false;
    out["absolute_path_exposed"] = false;
    return declared_json_text(out);
}

Result<std::string> remove_comfyui_catalog_model(const AppHandle& app,
                                                 ImageModelLibraryState& state,
                                                 std::string_view model_id,
                                                 const CatalogLookup& lookup) {
    const RemovalConfirmation confirmation =
        TRY(guard_blocking_work("Préflight suppression IA Image interrompu : ", [&] {
            return prepare_catalog_model_removal(state, model_id, lookup);
        }));
    // A dialog that fails passes its own error on through TRY, while a plain "no" becomes the
    // cancelled text. Either way the deletion below is not reached.
    if (!TRY(confirm_in_native_dialog(app, confirmation.dialog, kAccentedDialogTexts)))
        return fail(std::string(kModelRemovalCancelledText));
    const ModelRemoval removal =
        TRY(guard_blocking_work("Suppression modèle IA Image interrompue : ",
                                [&] { return remove_catalog_model(state, model_id, lookup); }));
    return serialize_model_removal(removal);
}

} // namespace kelvanor
