#include "platform/gtk/page_bridge.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(PageBridge, OnlyTheAppOriginItselfIsTheAppOrigin) {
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

TEST(PageBridge, TheScriptCarriesTheTokenAndNothingElseIsSpliced) {
    auto script = page_bridge_script("0123abcd");
    EXPECT_EQ(script.find("@TOKEN@"), std::string::npos);
    EXPECT_NE(script.find("\"0123abcd\""), std::string::npos);
    EXPECT_NE(script.find(event_function_name("0123abcd")), std::string::npos);
    EXPECT_EQ(resolve_reply("{\"a\":1}"), "R{\"a\":1}");
    EXPECT_EQ(reject_reply("Échec"), "EÉchec");
}

} // namespace
} // namespace kelvanor
