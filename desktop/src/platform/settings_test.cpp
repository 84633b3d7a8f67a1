/*
 * Checks that settings are read live from the environment, and that a service address is cut down
 * to its origin or replaced by the default.
 */
#include "platform/settings.hpp"

#include "core/service_address.hpp"
#include "support/scoped_environment.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(Settings, ReadsTheValueAsItIsNow) {
    EXPECT_EQ(read_setting("KELVANOR_SETTING_NEVER_SET"), std::nullopt);
    {
        // The inner block ends this object's life before the last check, which expects the
        // variable to be unset again.
        test::ScopedEnvironment environment;
        environment.set("KELVANOR_SETTING_UNDER_TEST", "");
        // Set but empty is not the same as unset: each reader decides.
        EXPECT_EQ(read_setting("KELVANOR_SETTING_UNDER_TEST"), std::string());
        // The spaces around the address must come back untouched: read_setting does not trim.
        environment.set("KELVANOR_SETTING_UNDER_TEST", " http://127.0.0.1:9 ");
        EXPECT_EQ(read_setting("KELVANOR_SETTING_UNDER_TEST"), " http://127.0.0.1:9 ");
    }
    EXPECT_EQ(read_setting("KELVANOR_SETTING_UNDER_TEST"), std::nullopt);
}

TEST(Settings, TheServiceOriginFallsBackOnAnythingButAnOrigin) {
    const std::string fallback(kDefaultServiceUrl);
    const struct {
        std::optional<std::string> setting;
        std::string origin;
    } cases[] = {
        {std::nullopt, fallback},
        {"", fallback},
        {"ftp://kelvanor.example", fallback},
        {"https://evil.example; script-src *", fallback},
        {"http://127.0.0.1:8123/compte", "http://127.0.0.1:8123"},
        {"https://service.example", "https://service.example"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(service_origin_or_default(c.setting), c.origin) << c.setting.value_or("(unset)");

    // The table hands its values straight to the parser; this part sets the real variable, so the
    // lookup by name is covered too.
    test::ScopedEnvironment environment;
    environment.set(std::string(kServiceUrlSetting), "http://127.0.0.1:8123/compte");
    EXPECT_EQ(configured_service_origin(), "http://127.0.0.1:8123");
}

} // namespace
} // namespace kelvanor
