/*
 * Checks the compiled-in identity against fixed values, two patterns and the processor name the
 * running kernel reports.
 */
#include "core/build_info.hpp"

#include <gtest/gtest.h>
#include <regex>
#include <sys/utsname.h>

namespace kelvanor {
namespace {

TEST(BuildInfo, HoldsTheBuildsIdentity) {
    const AppBuildInfo& info = app_build_info();
    EXPECT_EQ(info.app_version, "0.1.2");
    EXPECT_EQ(info.channel, "rc");
    // regex_match has to cover the whole string, so a stray character before or after the fourteen
    // digits fails too.
    EXPECT_TRUE(std::regex_match(
        info.build_id, std::regex("20[0-9]{2}[01][0-9][0-3][0-9][0-2][0-9][0-5][0-9][0-5][0-9]")))
        << info.build_id;
    EXPECT_TRUE(std::regex_match(info.source_commit, std::regex("[0-9a-f]{40}")))
        << info.source_commit;
    EXPECT_EQ(info.target_os, "linux");
    // Tests run on the machine they were built for.
    utsname host{};
    ASSERT_EQ(::uname(&host), 0);
    EXPECT_EQ(info.target_arch, host.machine);
}

} // namespace
} // namespace kelvanor
