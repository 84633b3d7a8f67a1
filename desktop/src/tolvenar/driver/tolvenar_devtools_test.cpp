#include "tolvenar/driver/tolvenar_devtools.hpp"
#include "tolvenar/driver/tolvenar_devtools_identity.hpp"
#include "tolvenar/driver/tolvenar_devtools_page_state.hpp"
#include "tolvenar/driver/tolvenar_devtools_value.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;

// The top frame's document through what can happen to it: only the driver's
// own reload replaces it without the page being gone, the old document's
// load is never the new one's, and a page that went elsewhere stays gone
// whatever comes after.
TEST(DevtoolsPageDocument, OnlyTheDriversReloadReplacesTheDocumentWithoutLosingIt) {
    enum class Step { reload, new_document, load_fired };
    using D = PageDocument;
    const struct {
        const char* name;
        std::vector<Step> steps;
        PageDocument end;
    } cases[] = {
        {"opened and loaded", {Step::load_fired}, D::loaded},
        {"the page navigates before its load",
         {Step::new_document, Step::load_fired},
         D::navigated_away},
        {"the page navigates once loaded",
         {Step::load_fired, Step::new_document},
         D::navigated_away},
        {"reloaded",
         {Step::load_fired, Step::reload, Step::new_document, Step::load_fired},
         D::loaded},
        {"reloaded, the new document still loading",
         {Step::load_fired, Step::reload, Step::new_document},
         D::loading},
        {"a load before the reload's document arrives",
         {Step::load_fired, Step::reload, Step::load_fired},
         D::reloading},
        {"reloaded, then the page navigates",
         {Step::load_fired, Step::reload, Step::new_document, Step::load_fired, Step::new_document},
         D::navigated_away},
        {"gone, then reloaded",
         {Step::load_fired, Step::new_document, Step::reload},
         D::navigated_away},
        {"gone, reloaded and a new document",
         {Step::new_document, Step::reload, Step::new_document, Step::load_fired},
         D::navigated_away},
    };
    for (const auto& c : cases) {
        PageDocument document = D::loading;
        for (const Step step : c.steps) {
            document = step == Step::reload         ? on_reload(document)
                       : step == Step::new_document ? on_new_document(document)
                                                    : on_load_fired(document);
        }
        EXPECT_EQ(document, c.end) << c.name;
    }
}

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

// The page's copier writes a level as text; the driver takes only that form,
// since anything else came from something that is not the copier.
TEST(CopiedLevel, ReadsTheCopiersFormAndNothingElse) {
    auto level = read_copied_level(
        R"({"objects":[[false,true,["seed",[7]],["cells"],["name",["x"]]],[true,false,["0"]]],)"
        R"("failure":"value_accessor"})");
    ASSERT_TRUE(level.has_value()) << level.error();
    ASSERT_EQ(level->objects.size(), 2U);
    EXPECT_FALSE(level->objects[0].array);
    EXPECT_TRUE(level->objects[0].own_prototype);
    ASSERT_EQ(level->objects[0].members.size(), 3U);
    EXPECT_EQ(level->objects[0].members[0].name, "seed");
    EXPECT_EQ(level->objects[0].members[0].scalar, ordered_json(7));
    EXPECT_FALSE(level->objects[0].members[1].scalar.has_value()); // an object, handed apart
    EXPECT_TRUE(level->objects[1].array);
    EXPECT_FALSE(level->objects[1].own_prototype);
    EXPECT_EQ(level->failure, JudgeCode::value_accessor);
    EXPECT_EQ(read_copied_level(R"({"objects":[]})")->failure, std::nullopt);
    // A code of the copier's own is what it names; any other word, a code
    // of the judge's too, stands for a value that is not plain.
    for (const char* word : {"page_error", "value_accessors", "x"}) {
        EXPECT_EQ(
            read_copied_level(R"({"objects":[],"failure":")" + std::string(word) + "\"}")->failure,
            JudgeCode::value_not_plain)
            << word;
    }

    const char* unreadable[] = {
        "",
        "[]",
        R"({"objects":{}})",
        R"({"objects":[],"extra":1})",
        R"({"objects":[],"failure":3})",
        R"({"objects":[[1,true]]})",
        R"({"objects":[[false]]})",
        R"({"objects":[[false,true,["a",[1,2]]]]})",
        R"({"objects":[[false,true,["a",[1],[2]]]]})",
        R"({"objects":[[false,true,[1,[1]]]]})",
        R"({"objects":[[false,true,[]]]})",
        R"({"objects":[[false,true,["a",7]]]})",
    };
    for (const char* text : unreadable) {
        auto read = read_copied_level(text);
        ASSERT_FALSE(read.has_value()) << text;
        EXPECT_EQ(read.error().code, JudgeCode::devtools_message_unreadable) << text;
    }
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
        Culprit culprit;
    };
    const Case cases[] = {
        {"not JSON", "printf 'not json\\000' >&4; sleep 30", "devtools_message_unreadable",
         Culprit::unproven},
        {"above the cap", "head -c 200000 /dev/zero | tr '\\000' x >&4; sleep 30",
         "page_output_too_large", Culprit::game},
        {"pipe closed", "exec 4>&- 3<&-; sleep 1", "browser_closed", Culprit::unproven},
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
        EXPECT_EQ(judge_code_word(visit.error().code), c.code) << c.name;
        EXPECT_EQ(visit.error().culprit, c.culprit) << c.name;
        // The sleeping peer is killed with its group, not waited for.
        auto end = browser->finish();
        ASSERT_TRUE(end.has_value()) << end.error();
        EXPECT_FALSE(end->timed_out) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 15s) << c.name;
    }
}

// The snapshot's tables as the browser writes them: names and attributes by
// index into the strings, boxes for the laid-out nodes only (an inline
// element in two boxes takes both), styles in the order asked.
TEST(PageLayoutReading, ReadsTheSnapshotsTablesAndRefusesAnyOtherForm) {
    const json metrics = {
        {"cssVisualViewport",
         {{"pageX", 0}, {"pageY", 40}, {"clientWidth", 375}, {"clientHeight", 844}}},
        {"cssContentSize", {{"width", 375}, {"height", 2000}}}};
    json snapshot = {
        {"strings", {"#document", "HTML", "SPAN", "id", "b", "visible", "hidden", "auto"}},
        {"documents",
         {{{"nodes",
            {{"parentIndex", {-1, 0, 1, 1}},
             {"nodeType", {9, 1, 1, 1}},
             {"nodeName", {0, 1, 2, 2}},
             {"backendNodeId", {1, 2, 7, 8}},
             {"attributes", {json::array(), json::array(), {3, 4}, json::array()}}}},
           {"layout",
            {{"nodeIndex", {1, 2, 2}},
             {"styles", {{5, 5}, {6, 7}, {6, 7}}},
             {"bounds", {{0, 0, 375, 2000}, {10, 20, 30, 10}, {0, 30, 20, 10}}}}}}}}};
    auto layout = read_page_layout(snapshot, metrics);
    ASSERT_TRUE(layout.has_value()) << layout.error();
    ASSERT_EQ(layout->nodes.size(), 4U);
    EXPECT_DOUBLE_EQ(layout->scroll_y, 40);
    EXPECT_DOUBLE_EQ(layout->visible_width, 375);
    const LayoutNode& span = layout->nodes[2];
    EXPECT_TRUE(span.element);
    EXPECT_EQ(span.name, "SPAN");
    EXPECT_EQ(span.attribute("id"), "b");
    EXPECT_EQ(span.parent, 1);
    EXPECT_EQ(span.overflow_x, "hidden");
    EXPECT_EQ(span.overflow_y, "auto");
    ASSERT_TRUE(span.box.has_value());
    EXPECT_DOUBLE_EQ(span.box->left, 0);
    EXPECT_DOUBLE_EQ(span.box->top, 20);
    EXPECT_DOUBLE_EQ(span.box->right, 40);
    EXPECT_DOUBLE_EQ(span.box->bottom, 40);
    EXPECT_FALSE(layout->nodes[3].box.has_value());
    EXPECT_FALSE(layout->nodes[0].element);
    EXPECT_EQ(layout_node_of(*layout, 7), 2U);
    EXPECT_TRUE(layout_contains(*layout, 1, 2));
    EXPECT_FALSE(layout_contains(*layout, 2, 3));

    // A reference past a table, a parent past the nodes, a box of three
    // numbers: each is no snapshot the browser wrote.
    const std::vector<std::function<void(json&)>> breaks = {
        [](json& s) { s["documents"][0]["nodes"]["nodeName"][2] = 99; },
        [](json& s) { s["documents"][0]["nodes"]["parentIndex"][3] = 4; },
        [](json& s) {
            s["documents"][0]["layout"]["bounds"][1] = {1, 2, 3};
        },
        [](json& s) { s["documents"][0]["layout"]["nodeIndex"][0] = 9; },
        [](json& s) { s.erase("documents"); },
    };
    for (const auto& broken : breaks) {
        json copy = snapshot;
        broken(copy);
        EXPECT_EQ(read_page_layout(copy, metrics).error().code,
                  JudgeCode::devtools_message_unreadable);
    }
    EXPECT_EQ(read_page_layout(snapshot, json::object()).error().code,
              JudgeCode::devtools_message_unreadable);
}

} // namespace
} // namespace kelvanor

namespace kelvanor {
namespace {

// The brand list a player's browser of that version shows, as Chromium
// builds it (its greased brand picked by the major version), and the user
// agent without its headless name.
TEST(PlayerUserAgent, NamesTheSameBrowserAndVersionAsAPlayersWithoutHeadless) {
    struct Case {
        const char* product;
        const char* user_agent;
        const char* brands;
        const char* architecture;
    };
    const Case cases[] = {
        {"Chrome/156.0.8078.159",
         "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "HeadlessChrome/156.0.0.0 Safari/537.36",
         R"([{"brand":"Not:A-Brand","version":"8"},{"brand":"Chromium","version":"156"}])", "x86"},
        {"Chrome/124.0.6367.60",
         "Mozilla/5.0 (X11; Linux aarch64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "HeadlessChrome/124.0.0.0 Safari/537.36",
         R"([{"brand":"Not-A.Brand","version":"99"},{"brand":"Chromium","version":"124"}])", "arm"},
        // An odd major version puts the greased brand second.
        {"Chrome/157.0.1.2",
         "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "HeadlessChrome/157.0.0.0 Safari/537.36",
         R"([{"brand":"Chromium","version":"157"},{"brand":"Not-A.Brand","version":"99"}])", "x86"},
        {"HeadlessChrome/120.0.6099.71",
         "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "HeadlessChrome/120.0.0.0 Safari/537.36",
         R"([{"brand":"Not_A Brand","version":"8"},{"brand":"Chromium","version":"120"}])", "x86"},
    };
    for (const Case& c : cases) {
        auto made = player_user_agent({{"product", c.product}, {"userAgent", c.user_agent}});
        ASSERT_TRUE(made.has_value()) << c.product << ": " << made.error();
        const std::string user_agent = (*made)["userAgent"];
        EXPECT_EQ(user_agent.find("Headless"), std::string::npos) << c.product;
        EXPECT_NE(user_agent.find(" Chrome/"), std::string::npos) << c.product;
        const json& metadata = (*made)["userAgentMetadata"];
        EXPECT_EQ(metadata["brands"], json::parse(c.brands)) << c.product;
        EXPECT_EQ(metadata["architecture"], c.architecture) << c.product;
        EXPECT_EQ(metadata["mobile"], false);
        const std::string full =
            std::string(c.product).substr(std::string(c.product).find('/') + 1);
        EXPECT_EQ(metadata["fullVersionList"].dump().find("Headless"), std::string::npos);
        EXPECT_NE(metadata["fullVersionList"].dump().find("\"" + full + "\""), std::string::npos)
            << c.product;
    }
    for (const json& unreadable :
         {json::object(), json{{"product", "Chrome"}, {"userAgent", "x"}},
          json{{"product", "Chrome/x.1"}, {"userAgent", "x"}}, json{{"product", "Chrome/156.0"}}}) {
        EXPECT_EQ(player_user_agent(unreadable).error().code,
                  JudgeCode::devtools_message_unreadable)
            << unreadable.dump();
    }
}

} // namespace
} // namespace kelvanor
