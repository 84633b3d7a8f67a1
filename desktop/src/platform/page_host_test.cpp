/*
 * Checks, with tables of inputs and expected results, which URLs count as the app's own origin and
 * how the outcome of a call becomes reply text.
 */
#include "platform/page_host.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(PageHost, OnlyTheAppOriginItselfIsTheAppOrigin) {
    const std::pair<const char*, bool> cases[] = {
        {"kelvanor://app", true},
        {"kelvanor://app/", true},
        {"kelvanor://app/index.html", true},
        {"kelvanor://app?x", true},
        {"kelvanor://app.evil/", false},
        {"kelvanor://application/", false},
        {"kelvanor://apps", false},
        {"https://app/", false},
        {"KELVANOR://app/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(is_app_origin_url(url), expected) << url;
}

TEST(PageHost, RepliesCarryTheirKindThenTheirTextAsTheChannelCanCarryIt) {
    const std::string huge(kPageReplyBytes, 'x');
    const std::pair<Result<std::string>, std::string> cases[] = {
        {std::string("{\"a\":1}"), "R{\"a\":1}"},
        {fail("Échec"), "EÉchec"},
        // The channel hands the page a C string of valid UTF-8.
        {fail(std::string("a\0b", 3)), "Ea\uFFFDb"},
        {fail("bad \xff byte"), "Ebad \uFFFD byte"},
        {std::string("\"\xc3\""), "R\"\uFFFD\""},
        {huge, "E" + std::string(kReplyTooLargeText)},
        {fail(huge), "E" + std::string(kReplyTooLargeText)},
    };
    for (const auto& [outcome, text] : cases)
        EXPECT_EQ(page_reply_text(outcome), text);
    // One byte under the limit is the longest body let through; the "R" in front brings the text
    // to exactly kPageReplyBytes.
    EXPECT_EQ(page_reply_text(std::string(kPageReplyBytes - 1, 'x')).size(), kPageReplyBytes);
}

} // namespace
} // namespace kelvanor
