// Serving the embedded page: the fixture folder goes through the real build
// step (embed_assets) into `fixture_page()`, then through the serving rules.
#include "app/app_context.hpp"
#include "core/sha256.hpp"
#include "page_embedding.hpp"
#include "platform/page_assets.hpp"
#include "support/temp_app_dir.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace kelvanor {
// Declared outside the unnamed namespace so that it links to the definition generated from the
// fixture folder.
EmbeddedPage fixture_page();
namespace {

const std::string kPolicy = configured_content_policy("https://kelvanor.example");

// Reads the source copy of a fixture, which served bytes are compared with. KELVANOR_SOURCE_DIR
// must be set when the tests run.
std::string fixture_file(const std::string& name) {
    return test::read_text_file(std::filesystem::path(std::getenv("KELVANOR_SOURCE_DIR")) /
                                "desktop/tests/fixtures/embed-page" / name);
}

TEST(PageServing, RequestsFindTheirEntryOrTheDocumentByTheFallbacks) {
    AssetProvider assets(fixture_page());
    const std::string document = fixture_file("index.html");
    struct Case {
        const char* url;
        const char* key;
        const char* content_type;
        bool policy;
    };
    // The policy column is true exactly where the key is the document, whichever URL led there.
    // The content type follows the requested path instead, so a missing .js and an unknown
    // extension get the same bytes under different types.
    const Case cases[] = {
        {"kelvanor://app/", "/index.html", "text/html", true},
        {"kelvanor://app", "/index.html", "text/html", true},
        {"kelvanor://app/index", "/index.html", "text/html", true},
        {"kelvanor://app/app.js?v=2", "/app.js", "text/javascript", false},
        {"kelvanor://app/app.js#x", "/app.js", "text/javascript", false},
        {"kelvanor://app/styles%2Ecss", "/styles.css", "text/css", false},
        {"kelvanor://app/assets/", "/index.html", "text/html", true},
        {"kelvanor://app/assets/pixel.png", "/assets/pixel.png", "image/png", false},
        // A missing script gets the document's bytes under the script's type.
        {"kelvanor://app/missing.js", "/index.html", "text/javascript", true},
        {"kelvanor://app/unknown.xyz", "/index.html", "text/html", true},
    };
    for (const auto& c : cases) {
        auto served = serve_asset(assets, c.url, kPolicy);
        ASSERT_TRUE(served) << c.url;
        EXPECT_EQ(served->key, c.key) << c.url;
        EXPECT_EQ(served->content_type, c.content_type) << c.url;
        EXPECT_EQ(served->content_policy.has_value(), c.policy) << c.url;
        // Keys start with a slash and fixture names do not, hence substr(1).
        EXPECT_EQ(served->bytes, fixture_file(std::string(c.key).substr(1))) << c.url;
    }
    EXPECT_EQ(serve_asset(assets, "kelvanor://app/", kPolicy)->bytes, document);
}

TEST(PageServing, RequestPathsAreCutDecodedAndMadeValidText) {
    // The query and fragment go first, then the outer slashes, so "/a/b/?q#f" becomes "a/b"; an
    // empty path becomes index.html. Of the escapes, %61 decodes to "a", %ff is not valid UTF-8
    // and turns into U+FFFD, and the incomplete %2 stays as written.
    const std::pair<const char*, const char*> cases[] = {
        {"kelvanor://app", "index.html"},
        {"kelvanor://app/", "index.html"},
        {"kelvanor://app/a/b/?q#f", "a/b"},
        {"kelvanor://app/%61pp.js", "app.js"},
        {"kelvanor://app/bad%ff.js", "bad\xef\xbf\xbd.js"},
        {"kelvanor://app/half%2", "half%2"},
        {"/plain", "plain"},
    };
    for (const auto& [url, path] : cases)
        EXPECT_EQ(request_path(url), path) << url;
}

TEST(PageServing, TheDocumentPolicyCarriesSelfAndTheHashOfEveryServedScript) {
    AssetProvider assets(fixture_page());
    auto served = serve_asset(assets, "kelvanor://app/", kPolicy);
    ASSERT_TRUE(served && served->content_policy);
    const auto& policy = *served->content_policy;
    // Hashes follow the sources already in script-src, the two script files first and the inline
    // script last. The order is part of the expected text.
    const std::string expected_scripts = "script-src 'self' 'unsafe-inline' " +
                                         embed::hash_source(fixture_file("app.js")) + " " +
                                         embed::hash_source(fixture_file("b-module.js")) + " " +
                                         embed::hash_source("window.inlineRan = true;");
    EXPECT_EQ(policy, "default-src 'self'; connect-src 'self' https://kelvanor.example; "
                      "style-src 'self' 'unsafe-inline'; " +
                          expected_scripts);
    // Every global hash matches the bytes actually served for its script.
    for (const char* script : {"/app.js", "/b-module.js"}) {
        // The hash is taken over the decompressed bytes, since a browser hashes the script it
        // receives, not its stored form.
        auto bytes = serve_asset(assets, std::string("kelvanor://app") + script, kPolicy)->bytes;
        EXPECT_NE(policy.find(embed::hash_source(bytes)), std::string::npos) << script;
    }
}

TEST(PageServing, PolicyAmendmentAddsSelfOnlyWhereMissing) {
    // Three rules in one input: script-src gains 'self' and then the hash, style-src gains only
    // 'self', and default-src stays at 'none'. Uneven spacing around the semicolons is normalised.
    EXPECT_EQ(amend_content_policy("script-src 'unsafe-inline';style-src x ;  default-src 'none'",
                                   {"'sha256-A'"}),
              "script-src 'unsafe-inline' 'self' 'sha256-A'; style-src x 'self'; default-src "
              "'none'");
    // Without a script-src directive the hash is not added anywhere.
    EXPECT_EQ(amend_content_policy("default-src 'self'", {"'sha256-A'"}), "default-src 'self'");
}

TEST(PageServing, AnEntryThatDoesNotDecompressCountsAsAbsent) {
    static const unsigned char garbage[] = {0x1b, 0xff, 0x00, 0x42, 0x13, 0x37};
    auto index = embed::brotli_compress("<p>document</p>");
    ASSERT_TRUE(index);
    // The entries hold bare pointers into this string and into garbage, so both must outlive each
    // provider that reads them; static storage ensures it.
    static std::string index_bytes = *index;
    static const EmbeddedAsset entries[] = {
        {"/broken.js", garbage, sizeof garbage},
        {"/index.html", reinterpret_cast<const unsigned char*>(index_bytes.data()),
         index_bytes.size()},
    };
    AssetProvider assets(EmbeddedPage{entries, {}, {}});
    // The entry exists but its bytes are no Brotli stream, so lookup gives nothing and the request
    // below takes the same fallback as an unknown path.
    EXPECT_FALSE(assets.lookup("/broken.js"));
    auto served = serve_asset(assets, "kelvanor://app/broken.js", kPolicy);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->key, "/index.html");
    EXPECT_EQ(served->bytes, "<p>document</p>");
    EXPECT_EQ(served->content_type, "text/javascript");

    // Without the document nothing can be served.
    AssetProvider only_broken(EmbeddedPage{std::span(entries, 1), {}, {}});
    // The span covers only the first entry, so the fallback to /index.html finds nothing either.
    EXPECT_FALSE(serve_asset(only_broken, "kelvanor://app/", kPolicy));
}

TEST(PageServing, DecompressionStopsAtItsLimitAndRefusesTrailingBytes) {
    auto big = embed::brotli_compress(std::string(100000, 'a'));
    ASSERT_TRUE(big);
    EXPECT_EQ(brotli_decompress(*big)->size(), 100000u);
    // The limit applies to the output: a small compressed input that expands to 100000 bytes is
    // refused at 50000.
    EXPECT_FALSE(brotli_decompress(*big, 50000));
    // A complete stream followed by one more byte is refused, and so is one cut in half: the input
    // must be exactly one whole stream.
    EXPECT_FALSE(brotli_decompress(*big + "x"));
    EXPECT_FALSE(brotli_decompress(big->substr(0, big->size() / 2)));
}

} // namespace
} // namespace kelvanor
