/*
 * Turns an approved, frozen report into one new file and a JSON answer about it. The content is
 * hashed first, then the destination word is resolved to a folder, then the name is looked at, and
 * the write comes last. Keep that order: content that fails its digest must leave before a folder
 * is created. Each refusal returns a short message through Result, and the folder helper hands its
 * own messages up unchanged through TRY.
 */
#include "lane/lane_export.hpp"

#include "core/sha256.hpp"
#include "platform/app_paths.hpp"
#include "platform/file_io.hpp"
#include "platform/stale_temporaries.hpp"
#include "platform/state_file.hpp"

#include <filesystem>
#include <system_error>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

Result<fs::path> export_folder(const AppHandle& app, std::string_view destination) {
    std::error_code ec;
    if (destination == "downloads") {
        // The user's Downloads folder must exist already; only our own
        // subfolder is made in it.
        const fs::path downloads = downloads_dir();
        // Passing ec makes a missing folder or an unreadable one answer false here instead of
        // throwing.
        if (downloads.empty() || !fs::is_directory(downloads, ec))
            return fail("Dossier Telechargements indisponible.");
        const fs::path folder = downloads / "Kelvanor";
        fs::create_directories(folder, ec);
        // create_directories sets no error for a folder that exists already, so repeat exports
        // pass. The second test reuses ec, which is sound because it runs only once ec has been
        // seen clear.
        if (ec || !fs::is_directory(folder, ec))
            return fail("Creation du dossier export impossible.");
        remove_stale_temporaries(folder);
        return folder;
    }
    if (destination == "app_data") {
        if (app.data_dir.empty())
            return fail("Dossier Kelvanor indisponible.");
        // Never through a link planted in place of the folder.
        auto folder = make_folders_under(app.data_dir, "action-exports");
        if (!folder)
            return fail("Creation du dossier export impossible.");
        return std::move(*folder);
    }
    return fail("Destination export non autorisee.");
}

} // namespace

void remove_stale_report_temporaries() {
    const fs::path downloads = downloads_dir();
    if (!downloads.empty())
        remove_stale_temporaries(downloads / "Kelvanor");
}

Result<json> export_frozen_report(const AppHandle& app, std::string_view filename,
                                  std::string_view destination, std::string_view content,
                                  std::string_view content_sha256) {
    // Hashed from the bytes about to be written; this computed value is also the one the answer
    // reports.
    const std::string digest = sha256_hex(content);
    if (digest != content_sha256)
        return fail("Le rapport fige ne correspond plus au plan approuve.");
    const fs::path folder = TRY(export_folder(app, destination));
    const fs::path target = folder / fs::path(filename);
    std::error_code ec;
    // symlink_status looks at the name itself and does not follow it, so a link whose target is
    // missing still counts as taken. If the look itself fails, the decision is left to
    // write_new_file.
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found && !ec)
        return fail("Un export portant ce nom existe deja.");
    // The name may be taken between that look and the move: the move itself
    // refuses to replace anything, and a failed write leaves no temporary.
    if (auto written = write_new_file(target, content); !written) {
        // Losing the race for the name gives the same message as the early look, so callers see
        // one kind of refusal.
        if (written.error() == std::errc::file_exists)
            return fail("Un export portant ce nom existe deja.");
        return fail("Finalisation du rapport impossible: " + written.error().message());
    }
    // bytes_written counts bytes, not characters: the accented text of the tests has 30 characters
    // and reports 36.
    return json{
        {"success", true},          {"format", "markdown"},
        {"filename", filename},     {"destination", destination},
        {"content_sha256", digest}, {"bytes_written", static_cast<std::uint64_t>(content.size())}};
}

} // namespace kelvanor
