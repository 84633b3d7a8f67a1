#pragma once
// The build step that turns the bundled page folder into a compiled-in table:
// every file Brotli-compressed under its "/"-rooted key, and the content
// policy hash sources of the scripts.
#include "core/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::embed {

struct PageFile {
    std::string key; // "/assets/x.png"
    std::string bytes;
};

struct DocumentHashes {
    std::string key;
    std::vector<std::string> sources;
};

struct PageTable {
    std::vector<PageFile> files;             // key order
    std::vector<std::string> script_sources; // one per ".js" file, file-name order
    std::vector<DocumentHashes> documents;   // one per ".html" file
};

// No page file comes near this; a larger one is a mistake in the folder.
inline constexpr std::size_t kMaxPageFileBytes = 64 * 1024 * 1024;

// Every regular file under `folder`, links not followed, sorted by key.
Result<std::vector<PageFile>> collect_page_files(const std::filesystem::path& folder);

// "'sha256-" + Base64(SHA-256(bytes)) + "'".
std::string hash_source(std::string_view bytes);

// The hash sources of the inline script elements of an HTML document that
// have content, in document order.
std::vector<std::string> inline_script_hash_sources(std::string_view html);

PageTable build_page_table(std::vector<PageFile> files);

// Brotli at the best quality; the table is built once per page change.
Result<std::string> brotli_compress(std::string_view bytes);

// C++ source defining `kelvanor::<function_name>()`, which returns the
// compressed table as an EmbeddedPage.
Result<std::string> table_source(const PageTable& table, std::string_view function_name);

} // namespace kelvanor::embed
