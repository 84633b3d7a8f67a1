/*
 * Turns a request URL into bytes, a content type and, for HTML, a content policy. `serve_asset`
 * drives it: `request_path` reduces the URL to a path, a few candidate keys are tried in turn, and
 * `AssetProvider` finds and decompresses the first one that works. HTML entries are then cleaned
 * to valid UTF-8 and get the configured policy extended with the script hashes of the key that was
 * served. Failures come back as an empty optional, and lookups keep no state between requests.
 */
#include "platform/page_assets.hpp"

#include "core/console_text.hpp"

#include <algorithm>
#include <array>
#include <brotli/decode.h>
#include <memory>

namespace kelvanor {

namespace {

std::string_view trim(std::string_view s) {
    auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Runs of blanks give no empty words, so an empty result means the text held nothing but blanks.
std::vector<std::string> split_blanks(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
            ++i;
        if (i > start)
            out.emplace_back(s.substr(start, i - start));
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes two hex digits per escape: "%2F" becomes 2 * 16 + 15 = 47, a "/". A malformed or cut-off
// escape such as "%zz" or a final "%4" is copied through unchanged. The result may be invalid
// UTF-8, which the caller repairs.
std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hex_value(s[i + 1]);
            int lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string with_leading_slash(std::string_view path) {
    return path.starts_with('/') ? std::string(path) : "/" + std::string(path);
}

} // namespace

std::optional<std::string> brotli_decompress(std::string_view compressed, std::size_t limit) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state)
        return std::nullopt;
    std::string out;
    // The buffer starts at the compressed size, or 64 bytes for tiny input, and doubles up to
    // `limit`. With 10 compressed bytes and a limit of 200 it goes 64, 128, 200, and a decoder
    // still asking for room then gives nullopt.
    out.resize(std::max<std::size_t>(compressed.size(), 64));
    std::size_t available_in = compressed.size();
    auto next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
    std::size_t written = 0;
    for (;;) {
        std::size_t available_out = out.size() - written;
        // Taken afresh on each pass because the resize below may move the buffer. The decoder
        // state and `next_in` carry over, so decoding resumes where it stopped.
        auto next_out = reinterpret_cast<std::uint8_t*>(out.data() + written);
        auto result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                    &available_out, &next_out, nullptr);
        written = out.size() - available_out;
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            if (available_in != 0)
                return std::nullopt; // trailing garbage after the stream
            out.resize(written);
            return out;
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            if (out.size() >= limit)
                return std::nullopt;
            out.resize(std::min(limit, out.size() * 2));
            continue;
        }
        return std::nullopt; // error, or input ended before the stream did
    }
}

std::optional<std::string> AssetProvider::lookup(std::string_view key) const {
    // The first entry with the key decides: if it does not decompress, later entries are not
    // tried.
    for (const auto& asset : page_.assets) {
        if (asset.key == key)
            return brotli_decompress(
                std::string_view(reinterpret_cast<const char*>(asset.data), asset.size));
    }
    return std::nullopt;
}

std::vector<std::string> AssetProvider::keys() const {
    std::vector<std::string> out;
    for (const auto& asset : page_.assets)
        out.emplace_back(asset.key);
    return out;
}

std::vector<std::string> AssetProvider::hash_sources(std::string_view html_key) const {
    std::vector<std::string> out(page_.script_hash_sources.begin(),
                                 page_.script_hash_sources.end());
    // A document without an entry of its own gets just the global list.
    for (const auto& document : page_.document_hash_sources) {
        if (document.key == html_key)
            out.insert(out.end(), document.sources.begin(), document.sources.end());
    }
    return out;
}

std::string request_path(std::string_view url) {
    // The cut comes before decoding, so an escaped "%3F" stays part of the path instead of
    // starting a query.
    url = url.substr(0, url.find_first_of("?#"));
    if (auto scheme = url.find("://"); scheme != std::string_view::npos) {
        auto path_start = url.find('/', scheme + 3);
        url = path_start == std::string_view::npos ? std::string_view{} : url.substr(path_start);
    }
    if (url.ends_with('/'))
        url.remove_suffix(1);
    std::string path = lossy_utf8(percent_decode(url));
    if (path.empty())
        return "index.html";
    if (path.starts_with('/'))
        path.erase(0, 1);
    return path;
}

// Splits the policy into directives, extends the matching ones and joins them again in their
// original order. For example, "default-src 'none'; script-src a" with the source h becomes
// "default-src 'none'; script-src a 'self' h".
std::string amend_content_policy(std::string_view policy,
                                 const std::vector<std::string>& script_sources) {
    struct Directive {
        std::string name;
        std::vector<std::string> sources;
    };
    std::vector<Directive> directives;
    while (!policy.empty()) {
        auto end = policy.find(';');
        auto text = trim(policy.substr(0, end));
        policy = end == std::string_view::npos ? std::string_view{} : policy.substr(end + 1);
        auto words = split_blanks(text);
        // Skips the empty pieces left by a trailing or doubled ";", which also keeps
        // `words.front()` valid.
        if (words.empty())
            continue;
        directives.push_back({words.front(), {words.begin() + 1, words.end()}});
    }
    auto add_sources = [&](std::string_view name, const std::vector<std::string>& extra) {
        for (auto& directive : directives) {
            if (directive.name != name)
                continue;
            auto& sources = directive.sources;
            if (std::find(sources.begin(), sources.end(), "'self'") == sources.end())
                sources.emplace_back("'self'");
            sources.insert(sources.end(), extra.begin(), extra.end());
        }
    };
    add_sources("script-src", script_sources);
    add_sources("style-src", {}); // no style hash sources exist
    std::string out;
    for (const auto& directive : directives) {
        if (!out.empty())
            out += "; ";
        out += directive.name;
        for (const auto& source : directive.sources)
            out += " " + source;
    }
    return out;
}

std::string content_type_for(std::string_view requested_path, std::string_view bytes) {
    // Sniffed formats first: the bytes decide for pictures whatever the name.
    struct Magic {
        std::string_view prefix;
        std::string_view type;
    };
    // The icon prefix needs its explicit length: built from a plain literal, the view would end at
    // the first NUL and be empty, and so match every file.
    static constexpr std::array<Magic, 4> magics{{
        {"\x89PNG\r\n\x1a\n", "image/png"},
        {"\xff\xd8\xff", "image/jpeg"},
        {"GIF8", "image/gif"},
        {std::string_view("\0\0\1\0", 4), "image/x-icon"},
    }};
    for (const auto& magic : magics) {
        if (bytes.starts_with(magic.prefix))
            return std::string(magic.type);
    }
    // Bytes 4 to 7 of a RIFF file hold its length, so the two tags around them are compared
    // separately.
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP")
        return "image/webp";
    struct Extension {
        std::string_view suffix;
        std::string_view type;
    };
    static constexpr std::array<Extension, 10> extensions{{
        {".html", "text/html"},
        {".htm", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".txt", "text/plain"},
        {".woff2", "font/woff2"},
    }};
    // Without a slash `rfind` gives npos, and adding 1 wraps it to 0, so the whole path is taken
    // as the name.
    auto name = requested_path.substr(requested_path.rfind('/') + 1);
    for (const auto& extension : extensions) {
        if (ends_with(name, extension.suffix))
            return std::string(extension.type);
    }
    // Names without a known extension count as pages, which suits a path such as "about" answered
    // from "/about.html".
    return "text/html";
}

std::optional<ServedAsset> serve_asset(const AssetProvider& assets, std::string_view url,
                                       std::string_view configured_policy) {
    const std::string path = request_path(url);
    // For the path "docs" the keys are "/docs", "/docs.html", "/docs/index.html" and
    // "/index.html". The order matters: an exact file wins over a page of the same name, and the
    // page document comes last.
    const std::array<std::string, 4> candidates{
        with_leading_slash(path),
        with_leading_slash(path + ".html"),
        with_leading_slash(path + "/index.html"),
        "/index.html",
    };
    for (const auto& key : candidates) {
        auto bytes = assets.lookup(key);
        if (!bytes)
            continue; // absent, or bytes that do not decompress: try the next
        ServedAsset served;
        served.key = key;
        // Must run before the bytes are moved into `served` below, since it sniffs them.
        served.content_type = content_type_for(path, *bytes);
        // Tests the key that matched and not the requested path, so "docs" served from
        // "/docs.html" is still treated as a document and gets the hashes listed under that key.
        // With an empty configured policy `content_policy` stays unset.
        if (ends_with(key, ".html")) {
            served.bytes = lossy_utf8(*bytes);
            if (!configured_policy.empty())
                served.content_policy =
                    amend_content_policy(configured_policy, assets.hash_sources(key));
        } else {
            served.bytes = std::move(*bytes);
        }
        return served;
    }
    return std::nullopt;
}

} // namespace kelvanor
