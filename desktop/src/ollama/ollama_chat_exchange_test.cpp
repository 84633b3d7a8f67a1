/*
 * Runs the chat exchange and its command-line fallback end to end against a loopback fake server
 * and a fake tool, then checks the result or the error text. The parameterised suite sends the
 * same cases down the native and the WSL road, so both must give the same results, apart from the
 * wording of their errors. The remaining tests cover what belongs to one road, or the choice
 * between the API and the tool. Each test scripts the fakes first, then runs the exchange, then
 * reads back what the fakes recorded.
 */
#include "ollama/ollama_chat_exchange.hpp"

#include "ollama/ollama_chat_reply.hpp"
#include "ollama/ollama_chat_test_support.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using test::FakeOllamaServer;
using test::FakeOllamaTool;
using test::FakeReply;

// A prompt a shell would read as code if it were ever spliced into a line.
const std::string kHostilePrompt =
    "l'outil ; echo pwned $(touch /tmp/kelvanor-pwned) `id` \"q\"\né";

// A measured exchange, so the body carries the benchmark's fixed options. The 20 second limit is
// meant to be out of reach; tests about time shorten it themselves.
ChatExchange exchange_for(std::string prompt, bool wsl = false) {
    ChatExchange e;
    e.model = "qwen3:0.6b";
    e.prompt = std::move(prompt);
    e.limit = 20s;
    e.measured = true;
    e.runtime = wsl ? OllamaRuntime::wsl : OllamaRuntime::native;
    return e;
}

// Builds n characters that take 2n bytes in UTF-8, so a cut made by bytes instead of characters
// gives a different string.
std::string accented(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += "é";
    return s;
}

// The parameter picks the road: false is native, true is WSL. Expectations that differ between the
// two branch on wsl().
class ChatExchangeTest : public ::testing::TestWithParam<bool> {
  protected:
    bool wsl() const { return GetParam(); }
    FakeOllamaServer server;
    FakeOllamaTool tool;
    // Must stay declared after server and tool: members are initialised in declaration order, and
    // this one is built from both.
    OllamaChatEnv env = test::chat_env_for(server, tool);
};

// Covers a full successful exchange: one POST, the parsed answer, and the placement merged in from
// the second request.
TEST_P(ChatExchangeTest, SendsTheBodyByteForByteAndMeasuresTheReply) {
    // 948 of 1000 bytes in VRAM is 94.8 %, just under the 95 % from which a model counts as "gpu",
    // hence "hybrid" below.
    server.set_ps({200, FakeOllamaServer::ps_with("qwen3:0.6b", 1000, 948)});
    auto r = ollama_chat_with_metrics(env, exchange_for(kHostilePrompt, wsl()));
    ASSERT_TRUE(r) << r.error();
    const auto bodies = server.chat_bodies();
    ASSERT_EQ(bodies.size(), 1u);
    // The expected body comes from the same builder, so this checks that transport leaves the
    // bytes alone, not that the options are right.
    EXPECT_EQ(bodies[0], build_ollama_chat_request("qwen3:0.6b", kHostilePrompt, false, true,
                                                   std::nullopt, std::nullopt)
                             .dump());
    // The file would exist if a shell had run the substitution held in the prompt.
    EXPECT_FALSE(std::filesystem::exists("/tmp/kelvanor-pwned"));
    EXPECT_EQ(r->prompt, kHostilePrompt);
    EXPECT_EQ(r->output_text, "Réponse.");
    EXPECT_EQ(r->estimated_tokens_per_second, 50.0);
    EXPECT_EQ(r->measurement_source, "ollama_api");
    EXPECT_EQ(r->runtime_processor, "hybrid");
    EXPECT_EQ(r->runtime_gpu_offload_percent, 94.8);
    EXPECT_EQ(r->runtime_evidence_source, "ollama_api_ps");
    EXPECT_EQ(r->execution_mode, "auto");
}

// A placement that cannot be read never fails the exchange: the chat's answer stands, and the
// processor keeps the "unknown" set when the reply was parsed.
TEST_P(ChatExchangeTest, PlacementComesOnlyFromTheModelsOwnEntry) {
    struct Case {
        FakeReply ps;
        const char* processor;
        std::uint64_t size;
    };
    // In order: all in VRAM, another model's entry, a zero size that allows no ratio, nothing in
    // VRAM, a failed status, and a body that is not JSON.
    const Case cases[] = {
        {{200, FakeOllamaServer::ps_with("qwen3:0.6b", 10, 10)}, "gpu", 10},
        {{200, FakeOllamaServer::ps_with("llama3:8b", 10, 10)}, "unknown", 0},
        {{200, FakeOllamaServer::ps_with("qwen3:0.6b", 0, 0)}, "unknown", 0},
        {{200, FakeOllamaServer::ps_with("qwen3:0.6b", 1000, 0)}, "cpu", 1000},
        {{500, "boom", "text/plain"}, "unknown", 0},
        {{200, "not json", "text/plain"}, "unknown", 0},
    };
    for (const auto& c : cases) {
        server.set_ps(c.ps);
        auto r = ollama_chat_with_metrics(env, exchange_for("p", wsl()));
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->runtime_processor, c.processor) << c.ps.body;
        EXPECT_EQ(r->runtime_model_size_bytes, c.size) << c.ps.body;
    }
}

// The reply holds 15000 characters in 30000 bytes. The count reports the whole answer while the
// text stops at 12000 characters and the preview at 700.
TEST_P(ChatExchangeTest, LongAccentedReplyIsCutByCharacters) {
    server.set_chat({200, FakeOllamaServer::full_reply("qwen3:0.6b", accented(15000))});
    auto r = ollama_chat_with_metrics(env, exchange_for("p", wsl()));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->output_chars, 15000u);
    EXPECT_EQ(r->output_text, accented(12000));
    EXPECT_EQ(r->output_preview, accented(700));
    EXPECT_TRUE(r->output_truncated);
}

// Each road has its own cap, so both are lowered; setting one alone would leave the other road's
// run at its usual cap. The 20000 byte answer is well past 4096.
TEST_P(ChatExchangeTest, ReplyOverTheCapIsRefused) {
    env.reply_cap = 4096;
    env.wsl.reply_cap = 4096;
    server.set_chat({200, FakeOllamaServer::full_reply("qwen3:0.6b", std::string(20000, 'x'))});
    auto r = ollama_chat_with_metrics(env, exchange_for("p", wsl()));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(wsl() ? "Réponse API Ollama WSL illisible: "
                                            : "Réponse API Ollama illisible: "))
        << r.error();
}

// The reply is held for 10 seconds against a limit of 1. Ending within 8 seconds shows that the
// limit stopped the exchange, not the reply's arrival.
TEST_P(ChatExchangeTest, SlowerThanTheLimitFails) {
    server.set_chat(
        {200, FakeOllamaServer::full_reply("qwen3:0.6b", "tard"), "application/json", 10s});
    auto e = exchange_for("p", wsl());
    e.limit = 1s;
    const auto started = std::chrono::steady_clock::now();
    auto r = ollama_chat_with_metrics(env, e);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(wsl() ? "API Ollama WSL " : "API Ollama inaccessible: "))
        << r.error();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
}

TEST_P(ChatExchangeTest, ThePlacementQueryGetsOnlyWhatTheChatLeftOfTheLimit) {
    // The chat answers two seconds after it arrives; the running-model list
    // is held until the fake stops, so only the exchange's own bound can end
    // it. The exchange keeps its answer without a placement, and ends before
    // a fresh limit counted from the list's request could have run out: the
    // list got only what the chat left. Both bounds leave seconds of slack,
    // so a slow start of the shell or of curl under load changes nothing.
    server.set_chat(
        {200, FakeOllamaServer::full_reply("qwen3:0.6b", "Réponse."), "application/json", 2s});
    // An hour is far longer than any bound in the test, so a list request without a timeout would
    // hang here instead of passing by luck.
    server.set_ps({200, FakeOllamaServer::ps_with("qwen3:0.6b", 10, 10), "application/json", 1h});
    auto e = exchange_for("p", wsl());
    e.limit = 5s;
    auto r = ollama_chat_with_metrics(env, e);
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->output_text, "Réponse.");
    EXPECT_EQ(r->runtime_processor, "unknown");
    const auto asked = server.ps_requested_at();
    ASSERT_TRUE(asked.has_value());
    // With a 5 second limit and a chat that takes 2, the list has at most 3 seconds. The exchange
    // should thus end about 2 seconds before this bound, while a fresh 5 second limit would
    // overrun it.
    EXPECT_LT(ended, *asked + e.limit);
}

// The generator turns the flag into a readable suffix, so a failure names the road it happened on.
INSTANTIATE_TEST_SUITE_P(NativeAndWsl, ChatExchangeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "wsl" : "native"; });

// Pins the order of the checks on a native reply: the body must parse as JSON, then the status
// must be 2xx, and only then is the reply's own "error" member read. Each case stops at a
// different step.
TEST(ChatExchangeNativeTest, ReadsFailedRepliesInOrder) {
    FakeOllamaServer server;
    FakeOllamaTool tool;
    const OllamaChatEnv env = test::chat_env_for(server, tool);
    struct Case {
        FakeReply chat;
        const char* error;
        bool prefix_only;
    };
    // The 599 case sends "b" before "a" and expects them sorted: the error shows the parsed JSON
    // written out again, not the raw body. The plain-text 500 never gets as far as its status.
    const Case cases[] = {
        {{200, R"({"error":"model requires more system memory"})"},
         "Ollama a refusé le test: model requires more system memory",
         false},
        // The status is checked before the reply's own error.
        {{404, R"({"error":"model \"x\" not found, try pulling it first"})"},
         R"(API Ollama a répondu 404 Not Found: {"error":"model \"x\" not found, try pulling it first"})",
         false},
        {{599, R"({"b":1,"a":2})"},
         R"(API Ollama a répondu 599 <unknown status code>: {"a":2,"b":1})",
         false},
        {{500, "Internal Server Error", "text/plain"}, "Réponse API Ollama illisible: ", true},
    };
    for (const auto& c : cases) {
        server.set_chat(c.chat);
        auto r = ollama_chat_with_metrics(env, exchange_for("p"));
        ASSERT_FALSE(r) << c.chat.body;
        if (c.prefix_only)
            EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
        else
            EXPECT_EQ(r.error(), c.error);
    }

    // An unfinished reply is still a result, not an error: "done": false clears success and marks
    // the text as truncated. With no eval_count or eval_duration, the speed is an estimate.
    server.set_chat({200, R"({"message":{"content":"pas fini"},"done":false})"});
    auto unfinished = ollama_chat_with_metrics(env, exchange_for("p"));
    ASSERT_TRUE(unfinished);
    EXPECT_FALSE(unfinished->success);
    EXPECT_TRUE(unfinished->output_truncated);
    EXPECT_EQ(unfinished->measurement_source, "ollama_api_estimate");
}

// Two runs make four requests, recorded as chat, list, chat, list. A client port stands for one
// connection, so equal ports within a run mean reuse.
TEST(ChatExchangeNativeTest, ThePlacementQueryReusesTheChatsConnection) {
    FakeOllamaServer server;
    FakeOllamaTool tool;
    const OllamaChatEnv env = test::chat_env_for(server, tool);
    server.set_ps({200, FakeOllamaServer::ps_with("qwen3:0.6b", 1000, 1000)});
    for (int run = 0; run < 2; ++run) {
        auto r = ollama_chat_with_metrics(env, exchange_for("p"));
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->runtime_evidence_source, "ollama_api_ps");
    }
    const auto ports = server.client_ports();
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[0], ports[1]);
    EXPECT_EQ(ports[2], ports[3]);
    // Each exchange has its own connection, closed when it ends.
    EXPECT_NE(ports[1], ports[2]);
}

// On this road an HTTP error status surfaces as curl's exit code 22, so the message starts with
// curl's text where the native road would quote the status and the reply.
TEST(ChatExchangeWslTest, CurlFailureCarriesItsMessage) {
    FakeOllamaServer server;
    FakeOllamaTool tool;
    const OllamaChatEnv env = test::chat_env_for(server, tool);
    server.set_chat({404, R"({"error":"absent"})"});
    auto r = ollama_chat_with_metrics(env, exchange_for("p", true));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("API Ollama WSL indisponible: curl: (22)")) << r.error();
}

TEST(ChatExchangeRoads, APromptHoldingNulIsRefusedBeforeEitherRoad) {
    // The API would carry the whole prompt, the command line only its part
    // before the NUL: the two roads could not agree, so neither runs.
    FakeOllamaServer server;
    FakeOllamaTool tool;
    const OllamaChatEnv env = test::chat_env_for(server, tool);
    // The explicit length keeps the NUL and what follows it: 12 characters, the NUL, then 9 more.
    // Built from the literal alone, the string would stop at "Quelle heure".
    const std::string prompt("Quelle heure\0 est-il ?", 22);
    for (bool wsl : {false, true}) {
        // Forced CPU rules out the fallback, so trying both values shows that the refusal comes
        // before that choice is made.
        for (bool force_cpu : {false, true}) {
            auto e = exchange_for(prompt, wsl);
            e.force_cpu = force_cpu;
            auto r = exchange_with_cli_fallback(env, e);
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), "Question requise pour interroger le modele.");
        }
    }
    EXPECT_TRUE(server.chat_bodies().empty());
    EXPECT_FALSE(tool.prompt_seen()) << "the tool must not run";
}

// Gives each test an API that cannot be reached and a tool that works, so whatever succeeds must
// have come through the command line.
class FallbackTest : public ::testing::Test {
  protected:
    FallbackTest() {
        // An address where nothing listens: the server's port once it is gone.
        auto gone = std::make_unique<FakeOllamaServer>();
        // The address has to be taken while the server is alive; only then is the server
        // destroyed, which leaves env pointing at a closed port.
        env = test::chat_env_for(*gone, tool);
        gone.reset();
        tool.set("FAKE_OLLAMA_RUN_OUT",
                 "Thinking...\nOkay, hmm.\n...done thinking.\n\nLa VRAM compte.");
    }
    FakeOllamaTool tool;
    OllamaChatEnv env;
};

// Both roads must reach the tool with the prompt intact as a single argument: its quotes, newline
// and spaces must neither split it nor raise the argument count.
TEST_F(FallbackTest, PlainExchangeFallsBackToTheTool) {
    for (bool wsl : {false, true}) {
        auto r = exchange_with_cli_fallback(env, exchange_for(kHostilePrompt, wsl));
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(tool.prompt_seen(), kHostilePrompt);
        EXPECT_EQ(tool.argc_seen(), "3");
        EXPECT_EQ(r->output_text, ". La VRAM compte.");
        EXPECT_EQ(r->measurement_source, "ollama_cli_estimate");
        ASSERT_TRUE(r->measurement_note);
        // The note must carry the API's own error, whose opening depends on the road, so a reader
        // can tell why the speed is only an estimate.
        const std::string api = wsl ? "API Ollama WSL indisponible: " : "API Ollama inaccessible: ";
        EXPECT_TRUE(r->measurement_note->starts_with(
            "Métriques API Ollama indisponibles; débit estimé depuis la sortie CLI (" + api))
            << *r->measurement_note;
        EXPECT_TRUE(r->measurement_note->ends_with(")."));
    }
}

// An empty tuning request still counts as tuning: what matters is that the optional holds a value,
// not what is in it. Either condition returns the API's error unchanged.
TEST_F(FallbackTest, ForcedCpuOrTuningKeepsTheApiError) {
    auto forced = exchange_for("p");
    forced.force_cpu = true;
    auto tuned = exchange_for("p");
    tuned.tuning = OllamaTuningRequest{};
    for (const auto& e : {forced, tuned}) {
        auto r = exchange_with_cli_fallback(env, e);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with("API Ollama inaccessible: ")) << r.error();
    }
    EXPECT_FALSE(tool.prompt_seen()) << "the tool must not run";
}

// With this PATH the tool cannot be launched, so both ways fail. The error must be the launch
// failure, not the earlier one from the API.
TEST_F(FallbackTest, FailedToolGivesItsOwnError) {
    tool.set("PATH", "/nonexistent");
    auto r = exchange_with_cli_fallback(env, exchange_for("p"));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Impossible de lancer ollama: ")) << r.error();
}

} // namespace
} // namespace kelvanor
