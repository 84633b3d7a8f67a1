#pragma once
// Files the page offers for download (a link with `download` to a blob the
// page made) are saved by the shell into the user's download folder. WebKit
// writes each one to a hidden partial file in that folder; once complete it
// is moved to the page's file name, or to "nom (1).json", "nom (2).json"...
// when that name is taken, and never replaces anything already there.
#include "core/result.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace kelvanor {

// The page's file name as one plain name: path separators and control
// characters removed, invalid UTF-8 replaced, at most 200 bytes (the
// extension kept); "telechargement" when nothing usable is left.
std::string clean_download_name(std::string_view suggested);

// "nom.json" with n = 2 gives "nom (2).json"; n = 0 gives the name itself.
// A leading dot is part of the stem: ".env" gives ".env (1)".
std::string numbered_download_name(std::string_view name, unsigned n);

// Moves the complete `partial` into `folder` under `name`, or under the first
// numbered form of it that is free. Returns the path it took.
IoResult<std::filesystem::path> place_download(const std::filesystem::path& partial,
                                               const std::filesystem::path& folder,
                                               std::string_view name);

// What became of one page download, reported on the main thread: `saved_to`
// is empty when it failed, and `error` then holds the French text.
struct PageDownload {
    std::string file_name; // as the page named it, cleaned
    std::filesystem::path saved_to;
    std::string error;
};
using PageDownloadReport = std::function<void(const PageDownload&)>;

// The page event that tells the page where a download went, with its
// payload: {"file_name", "saved_to"} or {"file_name", "error"}.
inline constexpr std::string_view kPageDownloadEvent = "page-download";
std::string page_download_payload(const PageDownload& download);

// Saves every download of `context` into `folder` (created when missing).
void handle_page_downloads(WebKitWebContext* context, std::filesystem::path folder,
                           PageDownloadReport report);

// Blob URLs that the page itself made ("blob:kelvanor://app/<id>"); the web
// view navigates to one only to download it.
bool is_app_blob_url(std::string_view url);

} // namespace kelvanor
