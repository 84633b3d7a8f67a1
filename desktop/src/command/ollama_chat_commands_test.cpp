/*
 * Runs the chat and benchmark rows against a fake server and a fake tool, calling decode and body
 * directly on the test thread. The tests cover requests refused in decoding, the shape and member
 * order of a full reply, and which of the two commands asks for consent.
 */
#include "command/ollama_chat_commands.hpp"

#include "ollama/ollama_chat_test_support.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::FakeOllamaServer;
using test::FakeOllamaTool;

// Answers yes at once and counts the questions, so a test can tell which command asked.
class AlwaysConfirm : public NativeDialogs {
  public:
    std::expected<bool, DialogError> confirm(const ConfirmDialog&) override {
        ++asked;
        return true;
    }
    std::expected<std::optional<std::filesystem::path>, DialogError>
    pick_folder(std::string_view) override {
        // An empty optional inside a success means no folder was chosen, which is different from a
        // dialog error.
        return std::optional<std::filesystem::path>{};
    }
    int asked = 0;
};

// Runs a row the way the dispatcher does, minus the thread hops: decode the
// arguments, then run the body.
class OllamaChatCommandRoad : public ::testing::Test {
  protected:
    OllamaChatCommandRoad() {
        tool.set("FAKE_OLLAMA_LIST", "qwen3:0.6b");
        OllamaChatCommandSettings settings;
        // The environment is built from the fakes at each call. The table keeps this lambda and
        // its pointer to the fixture, so the table must not outlive the fixture.
        settings.env = [this] { return test::chat_env_for(server, tool); };
        EXPECT_TRUE(register_ollama_chat_commands(table, settings).has_value());
        context.app.dialogs = dialogs;
    }
    Result<json> call(const std::string& name, const json& args) {
        const CommandRow* row = table.find(name);
        if (!row)
            return fail("no row");
        EXPECT_EQ(row->kind, CommandKind::decode_and_run_on_pool);
        // An error in decoding returns here and the body never runs, which is what the refusal
        // test relies on.
        auto body = TRY(row->decode(CommandArgs(name, args, context)));
        auto text = TRY(write_result(body()));
        last_text = text;
        return json::parse(text);
    }

    std::string last_text; // the reply as the page receives it

    FakeOllamaServer server;
    FakeOllamaTool tool;
    CommandTable table;
    CommandContext context;
    std::shared_ptr<AlwaysConfirm> dialogs = std::make_shared<AlwaysConfirm>();
};

TEST_F(OllamaChatCommandRoad, RefusesUnreadableRequestsWithTheFrameworkText) {
    struct Case {
        json args;
        const char* error;
    };
    // The texts are compared as prefixes, so the last one can stop before the value. It also shows
    // that 45.0 is refused for being a floating point number, though it is whole.
    const Case cases[] = {
        {json::object(), "invalid args `request` for command `chat_ollama`: command chat_ollama "
                         "missing required key request"},
        {{{"request", {{"prompt", "x"}}}},
         "invalid args `request` for command `chat_ollama`: missing field `model`"},
        {{{"request", {{"model", "m"}, {"timeout_seconds", 45.0}}}},
         "invalid args `request` for command `chat_ollama`: invalid type: floating point"},
    };
    for (const auto& c : cases) {
        auto r = call("chat_ollama", c.args);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
    }
    // No refused request got as far as the server.
    EXPECT_TRUE(server.chat_bodies().empty());
}

TEST_F(OllamaChatCommandRoad, BothCommandsAnswerTheWholeResult) {
    for (const char* name : {"benchmark_ollama", "chat_ollama"}) {
        auto r = call(name, {{"request", {{"model", "qwen3:0.6b"}, {"prompt", "Salut"}}}});
        ASSERT_TRUE(r) << name << ": " << r.error();
        // The count is taken before the lookups below, because indexing a mutable json inserts a
        // missing key as null and would change it.
        EXPECT_EQ(r->size(), 29u);
        EXPECT_EQ((*r)["measurement_source"], "ollama_api");
        EXPECT_TRUE((*r)["estimated_tokens_per_second"].is_number_float());
        EXPECT_TRUE((*r)["measurement_note"].is_null());
        // The page receives the members in the record's declared order, which
        // begins with the model and the prompt, not sorted by name.
        auto ordered = nlohmann::ordered_json::parse(last_text);
        ASSERT_TRUE(ordered.is_object());
        EXPECT_EQ(ordered.begin().key(), "model") << last_text.substr(0, 80);
    }
    EXPECT_EQ(dialogs->asked, 1) << "only the benchmark asks for consent";
}

} // namespace
} // namespace kelvanor
