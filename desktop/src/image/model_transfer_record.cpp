#include "image/model_transfer_record.hpp"

#include "image/model_download_run.hpp"
#include "platform/file_io.hpp"

namespace kelvanor {
namespace {

void set_progress(json& run, std::uint64_t bytes, std::uint64_t size) {
    run["progress"]["bytes_downloaded"] = bytes;
    run["progress"]["percent_tenths"] = download_percent_tenths(bytes, size);
}

} // namespace

Result<void> ModelTransferRecord::change(const std::function<void(json&)>& edit) {
    TRY(state_.update(run_id_, edit));
    return {};
}

Result<void> ModelTransferRecord::downloading(std::uint64_t offset, std::uint64_t size) {
    return change([&](json& run) {
        run["status"] = "downloading";
        run["headline"] = offset > 0 ? "Reprise du téléchargement" : "Téléchargement du modèle";
        run["summary"] =
            "Le flux HTTPS reste borné à la source épinglée et à ses hôtes de stockage "
            "approuvés.";
        set_progress(run, offset, size);
        run["progress"]["resumed_from_bytes"] = offset;
        run["evidence"]["partial_file_preserved"] = offset > 0;
    });
}

Result<void> ModelTransferRecord::restarted() {
    return change([&](json& run) {
        run["headline"] = "Téléchargement repris depuis le début";
        run["summary"] = "La source ne prend pas en charge cette reprise ; le temporaire géré par "
                         "Kelvanor est remplacé par le flux complet avant vérification.";
        run["progress"]["bytes_downloaded"] = 0;
        run["progress"]["resumed_from_bytes"] = 0;
        run["progress"]["percent_tenths"] = 0;
        run["evidence"]["partial_file_preserved"] = false;
    });
}

Result<void> ModelTransferRecord::progress(std::uint64_t bytes, std::uint64_t size) {
    return change([&](json& run) { set_progress(run, bytes, size); });
}

Result<void> ModelTransferRecord::verifying(std::uint64_t size) {
    return change([&](json& run) {
        run["status"] = "verifying";
        run["headline"] = "Vérification SHA-256";
        run["summary"] =
            "Le fichier final n'existe pas encore ; Kelvanor relit le temporaire local "
            "avant le renommage atomique.";
        run["progress"]["bytes_downloaded"] = size;
        run["progress"]["percent_tenths"] = 1000;
    });
}

Result<void> ModelTransferRecord::completed(const std::string& digest) {
    const std::uint64_t now = wall_ms_();
    return change([&](json& run) {
        run["status"] = "completed";
        run["headline"] = "Modèle installé et vérifié";
        run["summary"] = "La taille et le SHA-256 correspondent au catalogue épinglé ; le fichier "
                         "final est maintenant visible par ComfyUI.";
        run["completed_at_ms"] = now;
        run["integrity"]["observed_sha256"] = digest;
        run["integrity"]["size_verified"] = true;
        run["integrity"]["sha256_verified"] = true;
        run["integrity"]["atomic_rename_completed"] = true;
        run["evidence"]["partial_file_preserved"] = false;
    });
}

Result<void> ModelTransferRecord::failed(const TransferFailure& failure,
                                         const std::filesystem::path& partial) {
    const std::uint64_t now = wall_ms_();
    // Looked at outside the lock: no file operation runs under it.
    const bool kept = name_in_use(partial);
    return change([&](json& run) {
        run["status"] = "failed";
        run["headline"] = "Installation du modèle interrompue";
        run["summary"] = failure.message;
        run["completed_at_ms"] = now;
        run["failure_class"] = failure.code;
        run["evidence"]["partial_file_preserved"] = kept;
    });
}

Result<void> ModelTransferRecord::cancelled(bool partial_kept) {
    const std::uint64_t now = wall_ms_();
    return change([&](json& run) {
        run["status"] = "cancelled";
        run["headline"] = "Téléchargement arrêté";
        run["summary"] = partial_kept
                             ? "Le fichier partiel géré par Kelvanor est conservé pour une reprise "
                               "ultérieure."
                             : "Aucun fichier final n'a été créé.";
        run["completed_at_ms"] = now;
        run["evidence"]["partial_file_preserved"] = partial_kept;
        run["failure_class"] = "cancelled_by_user";
    });
}

} // namespace kelvanor
