// The command road: decoding by key, the three kinds and the one answer.
#include "command/command_table.hpp"

#include "core/json_reader.hpp"
#include "platform/main_loop.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <glib.h>
#include <gtest/gtest.h>
#include <thread>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;

// Keeps the answers in the order they arrive, each with the label of its call, so tests can check
// the order across calls. The two vectors grow together: `on_main[i]` tells whether `received[i]`
// was given on the main thread. There is no lock, so answers have to arrive on the thread that
// reads them.
struct Answers {
    std::vector<std::pair<std::string, Result<std::string>>> received;
    std::vector<bool> on_main;
    // The callback holds `this`, so the `Answers` object must stay in place until each call made
    // with it has answered.
    CommandAnswer for_call(std::string label) {
        return [this, label](Result<std::string> outcome) {
            on_main.push_back(on_main_thread());
            received.emplace_back(label, std::move(outcome));
        };
    }
};

// Runs the main loop until `count` answers arrived or a generous bound passed.
void pump_until(const Answers& answers, std::size_t count) {
    // Reaching the bound is not reported here: the function just returns, so callers check the
    // number of answers themselves.
    auto end = std::chrono::steady_clock::now() + 30s;
    // `FALSE` makes the iteration return at once when nothing is pending, which lets the deadline
    // be tested again; the sleep keeps the wait from spinning. Answers posted from the pool are
    // delivered only while this loop is turned.
    while (answers.received.size() < count && std::chrono::steady_clock::now() < end)
        g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(1ms);
}

// Gives each test its own table, context and counter, with the synchronous `probe` row already
// registered.
class CommandRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's own thread turns the main loop, so it is marked as the main one before any
        // answer asks `on_main_thread()`.
        mark_main_thread();
        context_ = std::make_shared<CommandContext>();
        // A command shaped like the history listing and the install cancel:
        // one required text, two optional counts, a JSON value.
        ASSERT_TRUE(table_
                        .add({"probe", CommandKind::synchronous,
                              [this](const CommandArgs& args) -> Result<CommandBody> {
                                  // The order of these reads decides which error is reported:
                                  // `TRY` leaves at the first failure, so a bad `model` hides a
                                  // bad `limit`, and both hide a bad `machineId`.
                                  auto model = TRY(args.required<std::string>("model"));
                                  auto limit = TRY(args.optional<std::uint64_t>("limit"));
                                  // Decoded only for its errors; the value is dropped and does not
                                  // appear in the result.
                                  TRY(args.optional<std::uint64_t>("machineId"));
                                  return CommandBody([this, model = std::move(model),
                                                      limit]() -> Result<json> {
                                      // Counted in the body and not in the decoder, so a call
                                      // rejected while decoding leaves the count at zero.
                                      ++bodies_run_;
                                      return json{{"model", model},
                                                  {"limit", limit ? json(*limit) : json(nullptr)}};
                                  });
                              }})
                        .has_value());
    }
    // Makes one call and hands back its only answer. `bytes` marks the arguments as a bytes
    // payload, whatever `args_text` holds.
    Result<std::string> call(const std::string& name, const std::string& args_text,
                             bool bytes = false) {
        Answers answers;
        auto args = parse_json_strict(args_text);
        EXPECT_TRUE(args.has_value()) << args_text;
        bool handled = dispatch_command(table_, context_, name, PageArguments{*args, bytes},
                                        answers.for_call(name));
        EXPECT_TRUE(handled);
        // A synchronous row has answered already, so this returns without turning the loop; for
        // pool rows it waits.
        pump_until(answers, 1);
        EXPECT_EQ(answers.received.size(), 1u);
        return answers.received.empty() ? fail("no answer") : answers.received[0].second;
    }

    CommandTable table_;
    std::shared_ptr<CommandContext> context_;
    // Atomic because command bodies may run on pool threads, though `probe` runs on the calling
    // one.
    std::atomic<int> bodies_run_{0};
};

// Keys are matched with their case, and arguments that are not an object read as a missing key.
// For an optional count, null equals absent, but a floating point number is refused even when it
// is whole: `20.0` fails where `20` passes, and `1e1` is quoted back as `10.0`. Keys the decoder
// does not ask for are ignored.
TEST_F(CommandRoad, DecodesArgumentsByKeyWithTheFrameworkTexts) {
    const std::string prefix_model = "invalid args `model` for command `probe`: ";
    const std::string prefix_limit = "invalid args `limit` for command `probe`: ";
    struct Case {
        const char* args;
        std::string expected; // "=" + compact JSON for a result, else the rejection
    };
    const Case cases[] = {
        {R"({})", prefix_model + "command probe missing required key model"},
        {R"({"model":null})", prefix_model + "invalid type: null, expected a string"},
        {R"({"model":5})", prefix_model + "invalid type: integer `5`, expected a string"},
        {R"({"Model":"a"})", prefix_model + "command probe missing required key model"},
        {R"([])", prefix_model + "command probe missing required key model"},
        {R"("model")", prefix_model + "command probe missing required key model"},
        {R"({"model":"a"})", R"(={"limit":null,"model":"a"})"},
        {R"({"model":"a","limit":null})", R"(={"limit":null,"model":"a"})"},
        {R"({"model":"a","limit":20})", R"(={"limit":20,"model":"a"})"},
        {R"({"model":"a","limit":-1})", prefix_limit + "invalid value: integer `-1`, expected u64"},
        {R"({"model":"a","limit":20.0})",
         prefix_limit + "invalid type: floating point `20.0`, expected u64"},
        {R"({"model":"a","machineId":1e1})",
         "invalid args `machineId` for command `probe`: invalid type: floating point `10.0`, "
         "expected u64"},
        {R"({"model":"a","state":"x","app":1,"activeInstalls":[],"extra":{}})",
         R"(={"limit":null,"model":"a"})"},
    };
    for (const auto& c : cases) {
        auto outcome = call("probe", c.args);
        // The leading `=` keeps the two outcomes apart, so an error text can never pass for a
        // result: `{"model":"a"}` gives `={"limit":null,"model":"a"}`, a rejection starts with
        // `invalid args`.
        std::string got = outcome ? "=" + *outcome : outcome.error();
        EXPECT_EQ(got, c.expected) << c.args;
    }
}

// Both arguments are wrong here, `model` by its absence and `limit` by its sign. Only `model` is
// named, since it is read first.
TEST_F(CommandRoad, TheFirstFailingArgumentStopsTheCallBeforeTheBody) {
    auto outcome = call("probe", R"({"limit":-1})");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(),
              "invalid args `model` for command `probe`: command probe missing required key model");
    EXPECT_EQ(bodies_run_, 0);
}

// A bytes payload fails only when a decoder asks for a key, and with a text of its own, not the
// missing-key one. `no_args` asks for nothing, so the same payload does not disturb it.
TEST_F(CommandRoad, BytesPayloadFailsDataArgumentsButNotArgumentFreeCommands) {
    ASSERT_TRUE(table_
                    .add({"no_args", CommandKind::synchronous,
                          [](const CommandArgs&) -> Result<CommandBody> {
                              return CommandBody([]() -> Result<json> { return json(nullptr); });
                          }})
                    .has_value());
    auto with_data = call("probe", "null", true);
    ASSERT_FALSE(with_data);
    EXPECT_EQ(with_data.error(), "invalid args `model` for command `probe`: command probe expected "
                                 "a value for key model but the IPC call used a bytes payload");
    // The text `null` is the written form of the JSON null the body returns, not a missing answer.
    EXPECT_EQ(call("no_args", "null", true), Result<std::string>("null"));
}

// Names are compared exactly: another case, a space on either side, an empty name or a mere prefix
// finds no row. `dispatch_command` then returns false and leaves the callback uncalled, so the
// caller has to produce the not-found text.
TEST_F(CommandRoad, UnknownNamesAreNotHandledAndGetNoAnswer) {
    for (const std::string name : {"Probe", "probe ", " probe", "", "prob"}) {
        Answers answers;
        EXPECT_FALSE(
            dispatch_command(table_, context_, name, json::object(), answers.for_call(name)))
            << name;
        // One turn of the loop lets an answer that was wrongly queued arrive before the check that
        // there is none.
        g_main_context_iteration(nullptr, FALSE);
        EXPECT_TRUE(answers.received.empty());
        EXPECT_EQ(command_not_found_text(name), "Command " + name + " not found");
    }
    // A second row under a taken name is refused and names it; the first stays.
    EXPECT_EQ(table_.add({"probe", CommandKind::synchronous, {}}).error(),
              "Commande enregistrée deux fois : probe");
    // The refused row had an empty decoder, so a decoder that is still set shows that the first
    // row was not overwritten.
    EXPECT_TRUE(table_.find("probe")->decode);
}

TEST_F(CommandRoad, ResultsAreCompactJsonAndUnwritableResultsReject) {
    ASSERT_TRUE(table_
                    .add({"shape", CommandKind::decode_and_run_on_pool,
                          [](const CommandArgs&) -> Result<CommandBody> {
                              // Built with `b` before `a` but expected with `a` first: the written
                              // object has its keys sorted. `2.0` must keep its fraction, and the
                              // space inside the string must survive the compact form.
                              return CommandBody([]() -> Result<json> {
                                  return json{{"b", {1, 2.0, "x y"}}, {"a", json::object()}};
                              });
                          }})
                    .has_value());
    ASSERT_TRUE(table_
                    .add({"bad_utf8", CommandKind::decode_and_run_on_pool,
                          [](const CommandArgs&) -> Result<CommandBody> {
                              // Building the value from these bytes succeeds; it is `dump()` that
                              // throws on them, and `write_result` turns the exception into the
                              // call's error.
                              return CommandBody([]() -> Result<json> { return json("\xff\xfe"); });
                          }})
                    .has_value());
    ASSERT_TRUE(table_
                    .add({"bad_utf8_text", CommandKind::synchronous,
                          [](const CommandArgs&) -> Result<CommandBody> {
                              return CommandBody([]() -> Result<CommandOutput> {
                                  // Text that is already written never goes through `dump()`, so
                                  // this row reaches the separate UTF-8 check in `write_result`.
                                  // The byte `\xff` cannot occur in valid UTF-8.
                                  return CommandOutput::written("\"\xff\"");
                              });
                          }})
                    .has_value());
    ASSERT_TRUE(table_
                    .add({"throws", CommandKind::decode_on_main_run_on_pool,
                          [](const CommandArgs&) -> Result<CommandBody> {
                              // The exception is thrown on a pool thread, where `run_body` has to
                              // catch it and put its message into the answer.
                              return CommandBody(
                                  []() -> Result<json> { throw std::runtime_error("boom"); });
                          }})
                    .has_value());
    EXPECT_EQ(call("shape", "{}"), Result<std::string>(R"({"a":{},"b":[1,2.0,"x y"]})"));
    auto bad = call("bad_utf8", "{}");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("invalid UTF-8"), std::string::npos) << bad.error();
    auto bad_text = call("bad_utf8_text", "{}");
    ASSERT_FALSE(bad_text);
    EXPECT_NE(bad_text.error().find("invalid UTF-8"), std::string::npos) << bad_text.error();
    auto thrown = call("throws", "{}");
    ASSERT_FALSE(thrown);
    EXPECT_NE(thrown.error().find("boom"), std::string::npos);
}

// Adds one row of each kind, with bodies that sleep for a set time, to show on which thread and in
// which order the kinds answer.
class CommandKinds : public CommandRoad {
  protected:
    void SetUp() override {
        // An override replaces the base version, so it is called by hand; without it there would
        // be no context and no marked main thread.
        CommandRoad::SetUp();
        auto delayed = [](CommandKind kind, std::chrono::milliseconds delay) {
            // The delay is captured by value because the decoder stays in the table after `SetUp`
            // has returned. The sleep belongs to the body, so decoding itself never waits.
            return [delay](const CommandArgs& args) -> Result<CommandBody> {
                auto tag = TRY(args.required<std::string>("tag"));
                return CommandBody([delay, tag = std::move(tag)]() -> Result<json> {
                    std::this_thread::sleep_for(delay);
                    return json(tag);
                });
            };
            (void)kind;
        };
        ASSERT_TRUE(table_
                        .add({"slow_blocking", CommandKind::decode_on_main_run_on_pool,
                              delayed(CommandKind::decode_on_main_run_on_pool, 2000ms)})
                        .has_value());
        ASSERT_TRUE(table_
                        .add({"quick_sync", CommandKind::synchronous,
                              delayed(CommandKind::synchronous, 0ms)})
                        .has_value());
        ASSERT_TRUE(
            table_
                .add({"task", CommandKind::decode_and_run_on_pool,
                      [](const CommandArgs& args) -> Result<CommandBody> {
                          // Both results are tested by hand in place of `TRY`, so that either
                          // failure gives the same short text, which a test below compares.
                          auto tag = args.required<std::string>("tag");
                          auto delay = args.required<std::uint64_t>("delayMs");
                          if (!tag || !delay)
                              return fail("bad test call");
                          return CommandBody([tag = *tag, delay = *delay]() -> Result<json> {
                              std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                              return json(tag);
                          });
                      }})
                .has_value());
    }
};

// The blocking call is dispatched first and must answer last, since its body sleeps for 2000 ms.
// This needs a pool that runs more than one job at a time: behind a single worker, the `task` call
// would wait for the sleeper and the order would change.
TEST_F(CommandKinds, WhileABlockingCommandWaitsOtherKindsAnswer) {
    Answers answers;
    ASSERT_TRUE(dispatch_command(table_, context_, "slow_blocking", json{{"tag", "blocking"}},
                                 answers.for_call("blocking")));
    // The synchronous answer is given before dispatch returns.
    ASSERT_TRUE(dispatch_command(table_, context_, "quick_sync", json{{"tag", "sync"}},
                                 answers.for_call("sync")));
    ASSERT_EQ(answers.received.size(), 1u);
    ASSERT_TRUE(dispatch_command(table_, context_, "task", json{{"tag", "async"}, {"delayMs", 0}},
                                 answers.for_call("async")));
    pump_until(answers, 3);
    ASSERT_EQ(answers.received.size(), 3u);
    EXPECT_EQ(answers.received[0].first, "sync");
    EXPECT_EQ(answers.received[1].first, "async");
    EXPECT_EQ(answers.received[2].first, "blocking");
    EXPECT_EQ(answers.received[2].second, Result<std::string>(R"("blocking")"));
    for (bool main : answers.on_main)
        EXPECT_TRUE(main);
}

TEST_F(CommandKinds, TwoCallsOfOneAsynchronousCommandAnswerInFinishingOrder) {
    Answers answers;
    ASSERT_TRUE(dispatch_command(table_, context_, "task", json{{"tag", "first"}, {"delayMs", 800}},
                                 answers.for_call("first")));
    ASSERT_TRUE(dispatch_command(table_, context_, "task", json{{"tag", "second"}, {"delayMs", 0}},
                                 answers.for_call("second")));
    // Even the second call, which has no delay, cannot have answered yet: its answer waits for the
    // main loop, which has not been turned since.
    EXPECT_TRUE(answers.received.empty()); // neither answers inside dispatch
    pump_until(answers, 2);
    ASSERT_EQ(answers.received.size(), 2u);
    EXPECT_EQ(answers.received[0].first, "second");
    EXPECT_EQ(answers.received[1].first, "first");
}

// The same mistake, missing arguments, is answered at different moments. `slow_blocking` is
// decoded inside dispatch and answers there; `task` is decoded on the pool, so its error comes
// through the main loop like a result.
TEST_F(CommandKinds, AsynchronousDecodeFailuresAnswerFromTheTask) {
    Answers answers;
    ASSERT_TRUE(dispatch_command(table_, context_, "slow_blocking", json::object(),
                                 answers.for_call("blocking")));
    // A blocking command's decode failure is answered at once, on the main thread.
    ASSERT_EQ(answers.received.size(), 1u);
    ASSERT_TRUE(
        dispatch_command(table_, context_, "task", json::object(), answers.for_call("task")));
    // Still one answer: the error of `task` cannot arrive before the loop turns.
    EXPECT_EQ(answers.received.size(), 1u);
    pump_until(answers, 2);
    ASSERT_EQ(answers.received.size(), 2u);
    EXPECT_EQ(answers.received[1].second, Result<std::string>(std::unexpected("bad test call")));
}

} // namespace
} // namespace kelvanor
