/*
 * Feeds text to `parse_web_url` and checks three things in turn: the exact string `serialize()`
 * gives back, the separate parts of the result, and the inputs that yield nothing. The cases are
 * plain tables or single literals and share no state, so a new rule of the parser is usually
 * covered by adding a row.
 */
#include "platform/http/web_url.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(WebUrl, SerialisesAsBrowsersDo) {
    // Numeric hosts all come down to one 32-bit value: 127 * 2^24 + 1 = 2130706433, which is
    // 017700000001 in octal, and in "127.1" the last part fills the three remaining bytes. In
    // "[1:0:0:2:0:0:0:3]" the longer run of zeros is the one compressed, so the pair before the 2
    // stays written out.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"HTTPS://Planka.Example.COM/Board", "https://planka.example.com/Board"},
        {"https://planka.example.com:443/", "https://planka.example.com/"},
        {"http://localhost:80", "http://localhost/"},
        {"http://localhost:8080", "http://localhost:8080/"},
        {"https://h:0443/x", "https://h/x"},
        {"https:\\\\h\\a\\b", "https://h/a/b"},
        {"https:///h/a", "https://h/a"},
        {"https://h/a/./b/../c/", "https://h/a/c/"},
        {"https://h/a/%2e%2E/b/.", "https://h/b/"},
        {"https://h/..", "https://h/"},
        {"https://h/a b/\"é\"", "https://h/a%20b/%22%C3%A9%22"},
        {"http://127.1:3000/", "http://127.0.0.1:3000/"},
        {"http://0x7f.0.0.1/", "http://127.0.0.1/"},
        {"http://017700000001/", "http://127.0.0.1/"},
        {"http://2130706433/", "http://127.0.0.1/"},
        {"http://[0:0:0:0:0:0:0:1]:1337/", "http://[::1]:1337/"},
        {"http://[::FFFF:127.0.0.1]/", "http://[::ffff:7f00:1]/"},
        {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
        {"http://%6c%6fcalhost/", "http://localhost/"},
        {" \t https://h/\n ", "https://h/"},
        {"https://h/p?", "https://h/p?"},
        {"https://h/p#", "https://h/p#"},
        {"https://h?q#f?g", "https://h/?q#f?g"},
        {"https://u:p%40@h/", "https://u:p%40@h/"},
        {"file:///tmp/x", "file:///tmp/x"},
        {"file://localhost/tmp", "file:///tmp"},
    };
    for (const auto& [input, expected] : cases) {
        auto url = parse_web_url(input);
        // Must be an ASSERT, since the next line dereferences the result; a refused input
        // therefore ends the test and leaves later rows untried.
        ASSERT_TRUE(url) << input;
        EXPECT_EQ(url->serialize(), expected) << input;
    }
}

TEST(WebUrl, PartsKeepTheirKinds) {
    auto url = parse_web_url("https://:@Example.org:8443/a?#");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host_kind, WebHostKind::domain);
    EXPECT_EQ(url->host, "example.org");
    EXPECT_EQ(url->port, 8443);
    EXPECT_EQ(url->username, "");
    EXPECT_EQ(url->password, "");
    // An absent query or fragment would compare unequal to "", so these two lines also prove that
    // a lone "?" or "#" is recorded as present.
    EXPECT_EQ(url->query, "");
    EXPECT_EQ(url->fragment, "");
    EXPECT_EQ(url->origin(), "https://example.org:8443");

    auto v4 = parse_web_url("http://127.8.9.10/");
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->host_kind, WebHostKind::ipv4);
    auto v6 = parse_web_url("http://[::1]/");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host_kind, WebHostKind::ipv6);
    EXPECT_EQ(v6->host, "[::1]");
    // A name that starts like an address is a name.
    auto name = parse_web_url("http://127.0.0.1.example/");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->host_kind, WebHostKind::domain);

    // Other schemes: a host only after "//".
    auto mail = parse_web_url("mailto:someone@example.org");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->host_kind, WebHostKind::none);
    auto bare = parse_web_url("localhost:3000");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->scheme, "localhost");
    EXPECT_EQ(bare->host_kind, WebHostKind::none);
    auto opaque = parse_web_url("git://Repo.example/x");
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->host_kind, WebHostKind::opaque);
    // Unlike the host of a special scheme, an opaque one keeps its capitals.
    EXPECT_EQ(opaque->host, "Repo.example");
    auto file = parse_web_url("file:///etc");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->host_kind, WebHostKind::none);
}

TEST(WebUrl, RefusesWhatIsNoAbsoluteUrl) {
    for (const std::string input : {
             "",
             "planka.example.com",
             "/api/boards",
             "1http://h/",
             "https://",
             "https:///",
             "https://u@/",
             "https://h:65536/",
             "https://h:8o/",
             "https://exa mple/",
             "https://ex%25ample/",
             "https://h%00/",
             "https://h<i>/",
             "https://bücher.example/",
             "http://256.0.0.1/",
             "http://1.2.3.4.5/",
             "http://0x100000000/",
             "http://1.2.3.09/",
             "http://[::1/",
             "http://[1:2:3:4:5:6:7:8:9]/",
             "http://[::1::]/",
             "http://[::1.2.3]/",
             "http://[::1.2.3.04]/",
             "http://[g::]/",
         }) {
        EXPECT_FALSE(parse_web_url(input)) << input;
    }
}

} // namespace
} // namespace kelvanor
