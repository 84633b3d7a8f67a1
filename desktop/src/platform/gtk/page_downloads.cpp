/*
 * Saves page downloads through the signals of a WebKit context and of each download it starts. A
 * per-download record, attached to the WebKitDownload, carries the cleaned name and the partial
 * path from the destination step to the finish or failure step. Success moves the partial to a
 * free name; failure deletes it. Either way the `ended` flag limits the download to one report.
 */
#include "platform/gtk/page_downloads.hpp"

#include "core/console_text.hpp"
#include "core/random_id.hpp"
#include "core/unicode_text.hpp"
#include "platform/page_host.hpp"
#include "platform/state_file.hpp"

#include <nlohmann/json.hpp>
#include <unistd.h>
#include <webkit2/webkit2.h>

namespace kelvanor {

namespace fs = std::filesystem;

namespace {

// Applies before numbering: the longest suffix, " (999)", brings a name to 206 bytes, still under
// the usual 255-byte limit of Linux file systems.
constexpr std::size_t kMaxNameBytes = 200;
// Counts the dot as well, so ".json" is 5.
constexpr std::size_t kMaxExtensionBytes = 16;
// Past this many taken names the folder is not a place to keep adding to.
constexpr unsigned kMaxNumberedNames = 1000;
constexpr std::string_view kFallbackName = "telechargement";

// Where the extension starts: the last dot that is not the first character.
std::size_t extension_start(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // With no extension this is the name's length, so callers can split there and get an empty
    // second half.
    return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

std::string clean_download_name(std::string_view suggested) {
    // Made valid first, because the byte tests below and the later cut rely on well-formed UTF-8.
    const std::string text = lossy_utf8(suggested);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Bytes of a multi-byte character are all 0x80 or above, so these tests can't hit the
        // middle of one.
        if (byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\')
            continue;
        // C1 controls, U+0080 to U+009F, are 0xC2 0x80-0x9F in UTF-8.
        if (byte == 0xC2 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // Skips the second byte too; left behind, it would be a stray continuation byte.
            ++i;
            continue;
        }
        out.push_back(text[i]);
    }
    // Trimmed after the removals, which can bring spaces to either end.
    out = trimmed(std::move(out));
    if (out.size() > kMaxNameBytes) {
        // The stem pays for the cut: 300 bytes ending in ".json" keep 195 bytes of stem plus the 5
        // of the extension. An ending over 16 bytes is not treated as an extension and is dropped.
        const std::size_t dot = extension_start(out);
        const std::string extension =
            out.size() - dot <= kMaxExtensionBytes ? out.substr(dot) : std::string();
        out =
            std::string(utf8_prefix_within(out.substr(0, dot), kMaxNameBytes - extension.size())) +
            extension;
    }
    // Checked last, since removals can produce these: "../" loses its slash and becomes "..",
    // which names a directory.
    if (out.empty() || out == "." || out == "..")
        return std::string(kFallbackName);
    return out;
}

std::string numbered_download_name(std::string_view name, unsigned n) {
    if (n == 0)
        return std::string(name);
    const std::size_t dot = extension_start(name);
    return std::string(name.substr(0, dot)) + " (" + std::to_string(n) + ")" +
           std::string(name.substr(dot));
}

IoResult<fs::path> place_download(const fs::path& partial, const fs::path& folder,
                                  std::string_view name) {
    // n = 0 tries the plain name, then " (1)" up to " (999)". The move itself reports a taken
    // name, so no separate existence check can go stale before it.
    for (unsigned n = 0; n < kMaxNumberedNames; ++n) {
        const fs::path target = folder / numbered_download_name(name, n);
        auto moved = rename_no_replace(partial, target);
        if (moved)
            return target;
        // Another name is tried only for a name clash; any other error ends the search at once.
        if (moved.error() != std::errc::file_exists)
            return fail_io(moved.error());
    }
    return fail_io(std::make_error_code(std::errc::file_exists));
}

std::string page_download_payload(const PageDownload& download) {
    nlohmann::json payload = {{"file_name", download.file_name}};
    if (download.error.empty())
        payload["saved_to"] = download.saved_to.string();
    else
        payload["error"] = download.error;
    // The `replace` handler matters for paths, which on Linux may hold bytes that are not UTF-8:
    // the default handler would throw on them.
    return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool is_app_blob_url(std::string_view url) {
    constexpr std::string_view prefix = "blob:";
    return url.starts_with(prefix) && is_app_origin_url(url.substr(prefix.size()));
}

namespace {

struct DownloadWatch {
    fs::path folder;
    PageDownloadReport report;
};

// One download in flight, kept on the WebKitDownload object itself.
struct OneDownload {
    // Borrowed: the context's signal connection owns the watch.
    const DownloadWatch* watch = nullptr;
    std::string name;
    fs::path partial;
    bool ended = false; // reported already (WebKit sends "finished" after "failed")
};

constexpr const char* kDownloadKey = "kelvanor-page-download";

OneDownload* one_of(WebKitDownload* download) {
    return static_cast<OneDownload*>(g_object_get_data(G_OBJECT(download), kDownloadKey));
}

// The first outcome wins, and later calls do nothing. The partial is still empty if the download
// failed before a destination was chosen, hence the test before unlinking.
void end_with_error(OneDownload& one, std::string text) {
    if (one.ended)
        return;
    one.ended = true;
    if (!one.partial.empty())
        ::unlink(one.partial.c_str());
    one.watch->report(PageDownload{one.name, {}, std::move(text)});
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
    OneDownload* one = one_of(download);
    one->name = clean_download_name(suggested ? suggested : "");
    std::error_code made;
    fs::create_directories(one->watch->folder, made);
    if (made) {
        // Reported before the cancel, which makes WebKit emit "failed" with a cancellation error;
        // `ended` is already set by then, so the page keeps this reason instead of "annulé".
        end_with_error(*one,
                       "Téléchargement impossible : dossier de téléchargement indisponible (" +
                           made.message() + ").");
        webkit_download_cancel(download);
        return TRUE;
    }
    // A hidden partial with a random name in the same folder, so the final
    // move is a rename within one file system; WebKit refuses an existing file.
    one->partial = one->watch->folder / (".kelvanor-" + random_id("", 8) + ".part");
    // g_filename_to_uri accepts absolute paths only, so the download folder must be absolute.
    gchar* uri = g_filename_to_uri(one->partial.c_str(), nullptr, nullptr);
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
    OneDownload* one = one_of(download);
    const bool cancelled =
        g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    end_with_error(*one, cancelled
                             ? "Téléchargement annulé."
                             : "Téléchargement impossible : le fichier n'a pas pu être écrit.");
}

void on_finished(WebKitDownload* download, gpointer) {
    OneDownload* one = one_of(download);
    // After a failure the partial is already gone and the page told, so there is nothing left to
    // place.
    if (one->ended)
        return;
    auto placed = place_download(one->partial, one->watch->folder, one->name);
    if (!placed) {
        // Also removes the complete partial, so a failed move leaves no hidden file behind.
        end_with_error(*one, "Téléchargement impossible : " + placed.error().message() + ".");
        return;
    }
    one->ended = true;
    // `file_name` stays the name asked for, even when the file was saved under a numbered one;
    // `saved_to` holds the real path.
    one->watch->report(PageDownload{one->name, *placed, {}});
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* one = new OneDownload;
    one->watch = static_cast<const DownloadWatch*>(data);
    // The record is freed with the download object, so the three handlers can look it up there and
    // need no user data.
    g_object_set_data_full(G_OBJECT(download), kDownloadKey, one,
                           [](gpointer p) { delete static_cast<OneDownload*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

} // namespace

void handle_page_downloads(WebKitWebContext* context, fs::path folder, PageDownloadReport report) {
    // Lives as long as the context, which is the window's lifetime.
    auto* watch = new DownloadWatch{std::move(folder), std::move(report)};
    // GLib deletes the watch when this handler is disconnected, which happens at the latest when
    // the context is destroyed.
    g_signal_connect_data(
        context, "download-started", G_CALLBACK(on_download_started), watch,
        [](gpointer p, GClosure*) { delete static_cast<DownloadWatch*>(p); }, GConnectFlags{});
}

} // namespace kelvanor
