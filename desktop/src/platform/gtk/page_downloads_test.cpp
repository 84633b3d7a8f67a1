/*
 * Exercises the stages of saving a page's file: checking that the blob belongs to the app,
 * cleaning the suggested name, numbering it when it is taken, moving the finished partial file
 * into place and telling the page the outcome as JSON. The name, address and payload tests use
 * plain values. The placement tests work on real files in a temporary directory, where a partial
 * file is already waiting.
 */
#include "platform/gtk/page_downloads.hpp"

#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::read_text_file;
using test::write_text_file;

TEST(PageDownloads, NamesAreOnePlainNameInTheFolder) {
    // 300 bytes of stem plus the 5 of ".json" must come out as 200 bytes: the stem is cut to 195
    // and the extension survives whole.
    const std::string long_stem(300, 'a');
    const std::string accented_stem = std::string(199, 'b') + "é";
    const std::pair<std::string, std::string> cases[] = {
        {"kelvanor-evidence-ledger.json", "kelvanor-evidence-ledger.json"},
        {"../../.bashrc", ".....bashrc"},
        {"a/b\\c.json", "abc.json"},
        {"nom\nde\x01"
         "fichier\x7f.md",
         "nomdefichier.md"},
        {"pro\xc2\x85pre.json", "propre.json"},   // a C1 control
        {"bad\xff.json", "bad\xef\xbf\xbd.json"}, // invalid UTF-8 replaced
        {"  espacé.json  ", "espacé.json"},
        {"", "telechargement"},
        {"/", "telechargement"},
        {"..", "telechargement"},
        {".", "telechargement"},
        {long_stem + ".json", std::string(195, 'a') + ".json"},
        {accented_stem + ".md", std::string(197, 'b') + ".md"}, // é would pass 200 bytes
    };
    for (const auto& [suggested, expected] : cases)
        EXPECT_EQ(clean_download_name(suggested), expected) << suggested;
}

TEST(PageDownloads, NumberedNamesKeepTheExtension) {
    // Number 0 stands for the bare name, so a caller can count up from 0 until a name is free.
    EXPECT_EQ(numbered_download_name("ledger.json", 0), "ledger.json");
    EXPECT_EQ(numbered_download_name("ledger.json", 1), "ledger (1).json");
    // Only the last dot starts the extension; a name without one, or whose single dot leads it,
    // gets the number at its very end.
    EXPECT_EQ(numbered_download_name("twin.v2.md", 12), "twin.v2 (12).md");
    EXPECT_EQ(numbered_download_name("README", 2), "README (2)");
    EXPECT_EQ(numbered_download_name(".env", 1), ".env (1)");
}

TEST(PageDownloads, OnlyBlobsOfTheAppOriginAreSaved) {
    EXPECT_TRUE(is_app_blob_url("blob:kelvanor://app/3f2a-11"));
    // This host merely begins with "app", so a plain prefix comparison without the closing slash
    // would let it through.
    EXPECT_FALSE(is_app_blob_url("blob:kelvanor://app.evil/3f2a"));
    EXPECT_FALSE(is_app_blob_url("blob:https://kelvanor.example/3f2a"));
    EXPECT_FALSE(is_app_blob_url("kelvanor://app/index.html"));
    EXPECT_FALSE(is_app_blob_url("data:text/plain,x"));
}

class PlaceDownload : public ::testing::Test {
  protected:
    // The order of these members matters: `folder` is built from `dir`, and `partial` from
    // `folder`.
    test::TempAppDir dir;
    fs::path folder = dir.root() / "Downloads";
    fs::path partial = folder / ".kelvanor-0001.part";

    void SetUp() override { write_text_file(partial, "new"); }
};

TEST_F(PlaceDownload, TakesTheNameWhenFree) {
    auto placed = place_download(partial, folder, "ledger.json");
    ASSERT_TRUE(placed) << placed.error().message();
    EXPECT_EQ(*placed, folder / "ledger.json");
    EXPECT_EQ(read_text_file(*placed), "new");
    EXPECT_FALSE(fs::exists(partial));
}

TEST_F(PlaceDownload, NeverReplacesAFileAFolderOrALink) {
    write_text_file(folder / "ledger.json", "first");
    fs::create_directory(folder / "ledger (1).json");
    // `fs::exists` follows links and answers false for this one, so a check based on it would
    // wrongly take "ledger (2).json" as free.
    fs::create_symlink(dir.root() / "elsewhere.json", folder / "ledger (2).json"); // dangling
    auto placed = place_download(partial, folder, "ledger.json");
    ASSERT_TRUE(placed) << placed.error().message();
    EXPECT_EQ(*placed, folder / "ledger (3).json");
    EXPECT_EQ(read_text_file(folder / "ledger.json"), "first");
    EXPECT_TRUE(fs::is_directory(folder / "ledger (1).json"));
    // Still absent, which proves nothing was written through the link.
    EXPECT_FALSE(fs::exists(dir.root() / "elsewhere.json"));
    EXPECT_EQ(read_text_file(*placed), "new");
}

TEST_F(PlaceDownload, AMissingPartialIsAnErrorNotANewName) {
    fs::remove(partial);
    auto placed = place_download(partial, folder, "ledger.json");
    ASSERT_FALSE(placed);
    // A lost source must not be mistaken for a taken name, which would only lead to trying the
    // next number.
    EXPECT_EQ(placed.error(), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(folder / "ledger.json"));
}

TEST(PageDownloads, ThePayloadSaysWhereTheFileWentOrWhy) {
    auto saved = nlohmann::json::parse(
        page_download_payload({"l.json", "/home/u/Downloads/l (1).json", {}}));
    EXPECT_EQ(saved, (nlohmann::json{{"file_name", "l.json"},
                                     {"saved_to", "/home/u/Downloads/l (1).json"}}));
    auto failed =
        nlohmann::json::parse(page_download_payload({"l.json", {}, "Téléchargement annulé."}));
    EXPECT_EQ(failed,
              (nlohmann::json{{"file_name", "l.json"}, {"error", "Téléchargement annulé."}}));
}

} // namespace
} // namespace kelvanor
