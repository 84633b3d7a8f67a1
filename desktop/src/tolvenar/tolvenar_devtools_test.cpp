#include "tolvenar/tolvenar_devtools.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;

TEST(DevtoolsFrameSplitter, SplitsAtEachNulAndRefusesAMessageAboveTheCap) {
    DevtoolsFrameSplitter splitter(8);
    splitter.push(std::string("{\"a\":1}\0{\"b\"", 12));
    EXPECT_EQ(splitter.take(), "{\"a\":1}");
    EXPECT_EQ(splitter.take(), std::nullopt); // the second is still arriving
    EXPECT_FALSE(splitter.over_cap());
    splitter.push(std::string(":2}\0", 4));
    EXPECT_EQ(splitter.take(), "{\"b\":2}");

    // Nine bytes without their end already pass a cap of eight: the reader
    // stops before the buffer grows any further.
    splitter.push("123456789");
    EXPECT_TRUE(splitter.over_cap());
    EXPECT_EQ(splitter.take(), std::nullopt);
}

// A protocol peer written in shell, for the faults a real browser does not
// produce on demand.
ProcessCommand fake_browser(std::string script) {
    ProcessCommand command;
    command.program = "/bin/sh";
    command.args = {"-c", std::move(script)};
    return command;
}

TEST(DevtoolsBrowser, StreamFaultsEndTheRunWithTheirCode) {
    struct Case {
        const char* name;
        const char* script;
        const char* code;
    };
    const Case cases[] = {
        {"not JSON", "printf 'not json\\000' >&4; sleep 30", "devtools_message_unreadable"},
        {"above the cap", "head -c 200000 /dev/zero | tr '\\000' x >&4; sleep 30",
         "devtools_message_too_large"},
        {"pipe closed", "exec 4>&- 3<&-; sleep 1", "browser_closed"},
    };
    for (const Case& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        auto browser =
            DevtoolsBrowser::start(fake_browser(c.script), "Navigateur", started + 20s, 64 * 1024);
        ASSERT_TRUE(browser.has_value()) << browser.error();
        PageOpenRequest request;
        request.url = "about:blank";
        auto visit = browser->open_page(request);
        ASSERT_FALSE(visit.has_value()) << c.name;
        EXPECT_EQ(visit.error(), c.code) << c.name;
        // The sleeping peer is killed with its group, not waited for.
        auto end = browser->finish();
        ASSERT_TRUE(end.has_value()) << end.error();
        EXPECT_FALSE(end->timed_out) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 15s) << c.name;
    }
}

} // namespace
} // namespace kelvanor
