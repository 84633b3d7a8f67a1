/*
 * Runs the link store against real files in a temporary application folder. Files are either
 * written by hand, to set up states that a save would not produce, or made by save_desktop_auth,
 * and are then read back through the public functions. Error texts are mostly checked by their
 * start, which tells a read failure from a corrupt token.
 */
#include "account/desktop_auth.hpp"

#include "platform/secret_seal.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so no link carries over from one test to
// the next.
class DesktopAuthStore : public ::testing::Test {
  protected:
    fs::path file() const { return dir.app_data() / "desktop-auth.json"; }
    void write(const std::string& content) { test::write_text_file(file(), content); }
    test::TempAppDir dir;
};

TEST_F(DesktopAuthStore, FileStatesReadAsTheStoreSays) {
    struct Case {
        std::string name;
        std::optional<std::string> content; // nullopt: no file
        // Looked at only when `error_start` is empty; a case with an error text stops before this
        // check.
        bool linked;
        std::string error_start;
    };
    // The UTF-8 case expects the read error because that check runs before the parser. It is an
    // ordinary literal since a raw string would keep \xff as four characters. The sealed case
    // parses well and fails only at unsealing.
    const std::vector<Case> cases{
        {"absent", std::nullopt, false, ""},
        {"token and time only", R"({"saved_at_ms":5,"desktop_token":"plain-tok"})", true, ""},
        {"extra key", R"({"desktop_token":"t","saved_at_ms":5,"other":[1]})", true, ""},
        {"array form", R"(["t","/compte",null,5])", true, ""},
        {"negative time", R"({"desktop_token":"t","saved_at_ms":-5})", false,
         "Token desktop local corrompu: "},
        {"fractional time", R"({"desktop_token":"t","saved_at_ms":5.5})", false,
         "Token desktop local corrompu: "},
        {"no time", R"({"desktop_token":"t"})", false, "Token desktop local corrompu: "},
        {"duplicate key", R"({"desktop_token":"a","desktop_token":"b","saved_at_ms":1})", false,
         "Token desktop local corrompu: "},
        {"not utf-8", "{\"desktop_token\":\"\xff\",\"saved_at_ms\":1}", false,
         "Impossible de lire le token desktop: "},
        {"sealed under no key", R"({"desktop_token":"kseal1:AAAA","saved_at_ms":1})", false,
         "Token desktop local corrompu: "},
    };
    for (const auto& c : cases) {
        // A failed ASSERT leaves the whole test, cases still to come included, so the trace names
        // the one that stopped it.
        SCOPED_TRACE(c.name);
        // The cases share one folder, so the previous file must go first; removing a file that is
        // not there is no error.
        fs::remove(file());
        if (c.content)
            write(*c.content);
        auto auth = get_desktop_auth(dir.app_data());
        if (!c.error_start.empty()) {
            ASSERT_FALSE(auth);
            EXPECT_TRUE(auth.error().starts_with(c.error_start)) << auth.error();
            continue;
        }
        ASSERT_TRUE(auth) << auth.error();
        // Two layers: the Result says the read worked, the optional inside it says whether a link
        // was found.
        EXPECT_EQ(auth->has_value(), c.linked);
    }
}

TEST_F(DesktopAuthStore, APlainTokenIsUsedUnchangedAndTheViewHidesIt) {
    // The spaces at both ends would reveal any trimming of a token written by hand.
    write(R"({"saved_at_ms":5,"desktop_token":" plain tok "})");
    auto token = load_desktop_token(dir.app_data(), "absent");
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(token->view(), " plain tok ");
    auto auth = get_desktop_auth(dir.app_data());
    ASSERT_TRUE(auth && *auth);
    EXPECT_EQ(desktop_auth_view(**auth),
              R"({"account_url":null,"account_email":null,"saved_at_ms":5})");
}

TEST_F(DesktopAuthStore, SavedLinksAreSealedPrettyPrivateAndReadBack) {
    DesktopAuth auth;
    auth.desktop_token = SecretBytes(std::string("secret-token-123"));
    auth.account_url = "/compte";
    auth.saved_at_ms = 1765000000000;
    ASSERT_TRUE(save_desktop_auth(dir.app_data(), auth));
    // Only the second save carries the e-mail, so finding it in the text below proves that the
    // first file was replaced.
    auth.account_email = "a@b.example";
    ASSERT_TRUE(save_desktop_auth(dir.app_data(), auth)); // replaces the first

    const std::string text = test::read_text_file(file());
    EXPECT_EQ(text.find("secret-token-123"), std::string::npos);
    const auto token_start = text.find("kseal1:");
    ASSERT_NE(token_start, std::string::npos);
    // The sealed value is not known beforehand, so it is cut from the file, from its prefix to the
    // closing quote, and put into the expected text. Comparing the whole then fixes key order,
    // indentation and the missing final line feed.
    const std::string sealed = text.substr(token_start, text.find('"', token_start) - token_start);
    EXPECT_EQ(text, "{\n  \"desktop_token\": \"" + sealed +
                        "\",\n  \"account_url\": \"/compte\",\n  \"account_email\": "
                        "\"a@b.example\",\n  \"saved_at_ms\": 1765000000000\n}");
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto token = load_desktop_token(dir.app_data(), "absent");
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(token->view(), "secret-token-123");
}

TEST_F(DesktopAuthStore, ClearingRemovesTheLinkAndNoLinkIsNoError) {
    // Cleared once with no file and once with one, since both must succeed.
    ASSERT_TRUE(clear_desktop_auth(dir.app_data()));
    write(R"({"desktop_token":"t","saved_at_ms":1})");
    ASSERT_TRUE(clear_desktop_auth(dir.app_data()));
    EXPECT_FALSE(fs::exists(file()));
    auto token = load_desktop_token(dir.app_data(), "Token desktop absent.");
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error(), "Token desktop absent.");
}

// Something exists at the path, so this must not pass for "not linked", which is kept for a
// missing file.
TEST_F(DesktopAuthStore, AFolderInThePlaceOfTheFileIsAReadError) {
    fs::create_directories(file());
    auto auth = get_desktop_auth(dir.app_data());
    ASSERT_FALSE(auth);
    EXPECT_TRUE(auth.error().starts_with("Impossible de lire le token desktop: ")) << auth.error();
}

} // namespace
} // namespace kelvanor
