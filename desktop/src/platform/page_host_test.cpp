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

TEST(PageHost, RepliesCarryTheirKindThenTheTextAsIs) {
    EXPECT_EQ(resolve_reply("{\"a\":1}"), "R{\"a\":1}");
    EXPECT_EQ(reject_reply("Échec"), "EÉchec");
}

} // namespace
} // namespace kelvanor
