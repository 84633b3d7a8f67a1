/*
 * Checks the text of the generated bridge script without running it: both placeholders are filled,
 * and the token and origin arrive as quoted string literals.
 */
#include "platform/gtk/page_bridge.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(PageBridge, TheScriptCarriesTheTokenAndTheOriginAsData) {
    auto script = page_bridge_script("0123abcd", "https://kelvanor.example");
    EXPECT_EQ(script.find("@TOKEN@"), std::string::npos);
    EXPECT_EQ(script.find("@ORIGIN@"), std::string::npos);
    EXPECT_NE(script.find("\"0123abcd\""), std::string::npos);
    EXPECT_NE(script.find(event_function_name("0123abcd")), std::string::npos);
    EXPECT_NE(script.find("serviceOrigin: \"https://kelvanor.example\""), std::string::npos);

    // Whatever reaches it, the origin stays one string literal.
    auto hostile = page_bridge_script("0123abcd", "x\"</script>\\");
    EXPECT_NE(hostile.find(R"(serviceOrigin: "x\"\u003c/script>\\")"), std::string::npos);
}

} // namespace
} // namespace kelvanor
