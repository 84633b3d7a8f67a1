#include "platform/gtk/page_bridge.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(PageBridge, TheScriptCarriesTheTokenAndNothingElseIsSpliced) {
    auto script = page_bridge_script("0123abcd");
    EXPECT_EQ(script.find("@TOKEN@"), std::string::npos);
    EXPECT_NE(script.find("\"0123abcd\""), std::string::npos);
    EXPECT_NE(script.find(event_function_name("0123abcd")), std::string::npos);
}

} // namespace
} // namespace kelvanor
