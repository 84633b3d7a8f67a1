/*
 * Checks the page table from folder to compressed bytes: script hashing is tested on literal
 * strings, then a temporary folder is collected, built into a table and each file's bytes are sent
 * through Brotli and back. Expected hashes in the later tests come from hash_source itself, so
 * they rest on the fixed vector in the first test.
 */
#include "page_embedding.hpp"

#include "platform/page_assets.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

namespace kelvanor::embed {
namespace {

TEST(PageEmbedding, HashSourcesAreBase64Sha256InQuotes) {
    // SHA-256("") in Base64, a published vector.
    EXPECT_EQ(hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    // 8 characters of prefix, 44 of Base64 for the 32-byte digest and the closing quote: 8 + 44 +
    // 1 = 53.
    EXPECT_EQ(hash_source("alert(1)").size(), 53u);
}

TEST(PageEmbedding, OnlyInlineScriptsWithContentAreHashed) {
    // Tag names match in any case, but "scripts" is another element, and data-src or srcset must
    // not be taken for src.
    const std::string html = R"(<html><head>
<script src="./app.js"></script>
<SCRIPT type="module">one()</SCRIPT>
<script data-src="x">two()</script>
<script></script>
<scripts>not()</scripts>
<script srcset="y">three()</script>
</head></html>)";
    EXPECT_EQ(inline_script_hash_sources(html),
              (std::vector<std::string>{hash_source("one()"), hash_source("two()"),
                                        hash_source("three()")}));
}

TEST(PageEmbedding, TheTableTakesEveryFileAndHashesScriptsByFileName) {
    test::TempAppDir dir;
    auto root = dir.root() / "web";
    test::write_text_file(root / "index.html", "<p>x</p>");
    test::write_text_file(root / "z.js", "z");
    test::write_text_file(root / "a.js", "a");
    test::write_text_file(root / "nested/m.js", "m");
    // The hex escape ends at P, which is no hex digit, leaving one non-ASCII byte before "PNG".
    test::write_text_file(root / "assets/pic.png", "\x89PNG");
    std::filesystem::create_symlink("/etc/hostname", root / "link.js");
    auto files = collect_page_files(root);
    ASSERT_TRUE(files);
    auto table = build_page_table(std::move(*files));
    std::vector<std::string> keys;
    for (const auto& file : table.files)
        keys.push_back(file.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"/a.js", "/assets/pic.png", "/index.html",
                                              "/nested/m.js", "/z.js"}));
    EXPECT_EQ(table.script_sources,
              (std::vector<std::string>{hash_source("a"), hash_source("m"), hash_source("z")}));
    ASSERT_EQ(table.documents.size(), 1u);
    // A document without scripts still gets its entry, with no sources.
    EXPECT_TRUE(table.documents[0].sources.empty());
    for (const auto& file : table.files) {
        auto compressed = brotli_compress(file.bytes);
        ASSERT_TRUE(compressed);
        EXPECT_EQ(brotli_decompress(*compressed), file.bytes);
    }
    // A missing folder is an error, not an empty list.
    EXPECT_FALSE(collect_page_files(dir.root() / "absent"));
}

} // namespace
} // namespace kelvanor::embed
