#pragma once
// The page's files as the build compiled them in: Brotli-compressed entries
// under keys such as "/index.html", plus the script hash sources that the
// served page document adds to its content policy. Nothing here touches GTK,
// so the serving rules are tested on plain values.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

struct EmbeddedAsset {
    std::string_view key; // "/app.js": path under the page folder, leading "/"
    const unsigned char* data;
    std::size_t size; // compressed length
};

// Hash sources of the inline scripts of one HTML document.
struct EmbeddedDocumentHashes {
    std::string_view key;
    std::span<const std::string_view> sources;
};

// What the build step generates: the table and the two hash-source lists.
struct EmbeddedPage {
    std::span<const EmbeddedAsset> assets;
    std::span<const std::string_view> script_hash_sources; // every ".js", file-name order
    std::span<const EmbeddedDocumentHashes> document_hash_sources;
};

// A decompressed entry never grows beyond this; the page's largest file is a
// few megabytes, so anything larger is a corrupt entry.
inline constexpr std::size_t kMaxAssetBytes = 64 * 1024 * 1024;

// Brotli-decodes `compressed` into at most `limit` bytes; nullopt when the
// bytes are not a complete Brotli stream or exceed the limit.
std::optional<std::string> brotli_decompress(std::string_view compressed,
                                             std::size_t limit = kMaxAssetBytes);

class AssetProvider {
  public:
    AssetProvider() = default;
    explicit AssetProvider(EmbeddedPage page) : page_(page) {}

    // The decompressed bytes, or nullopt when the key is absent or its bytes
    // do not decompress. Nothing is cached: the page loads each file once.
    std::optional<std::string> lookup(std::string_view key) const;
    std::vector<std::string> keys() const;
    // The global script list followed by the document's own inline list.
    std::vector<std::string> hash_sources(std::string_view html_key) const;

  private:
    EmbeddedPage page_{};
};

struct ServedAsset {
    std::string key; // the entry actually served, e.g. "/index.html"
    std::string bytes;
    std::string content_type;
    std::optional<std::string> content_policy; // only for HTML documents
};

// Answers one request of the app origin: `url` is the full request URL
// ("kelvanor://app/app.js?v=2") or a bare path. Falls back to ".html",
// "/index.html" and finally the page document; nullopt only when even
// "/index.html" is missing.
std::optional<ServedAsset> serve_asset(const AssetProvider& assets, std::string_view url,
                                       std::string_view configured_policy);

// The request path reduced to a table key candidate: query and fragment cut,
// origin removed, one trailing "/" dropped, percent-escapes decoded (invalid
// UTF-8 becomes U+FFFD); "" becomes "index.html"; no leading "/".
std::string request_path(std::string_view url);

// `policy` with "'self'" and `script_sources` added to script-src (and
// "'self'" to style-src when absent), directives joined by "; ".
std::string amend_content_policy(std::string_view policy,
                                 const std::vector<std::string>& script_sources);

std::string content_type_for(std::string_view requested_path, std::string_view bytes);

} // namespace kelvanor
