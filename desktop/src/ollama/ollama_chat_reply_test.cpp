/*
 * Feeds literal JSON and address strings to the chat functions and compares exact results, so no
 * server or child process is needed. The cases run from the request body, through the reply with
 * its rates, truncation and errors, to the placement of the model and the base address. Expected
 * bodies are compared as dumped text, which makes key order, spacing and number form part of the
 * check. Limits and roundings are pinned by values on or beside the edge.
 */
#include "ollama/ollama_chat_reply.hpp"

#include "ollama/ollama_chat_address.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;

// The measured call passes no num_predict and still gets 96, with the smaller context of 2048.
// Comparing the text also proves that temperature is written as 0 and not 0.0, which a comparison
// of JSON values would let through.
TEST(OllamaChatBodyTest, IsCompactWithSortedKeysAndIntegerOptions) {
    const json body =
        build_ollama_chat_request("qwen3:0.6b", "Bonjour", false, true, std::nullopt, std::nullopt);
    EXPECT_EQ(body.dump(),
              R"({"keep_alive":"2m","messages":[{"content":"Bonjour","role":"user"}],)"
              R"("model":"qwen3:0.6b","options":{"num_ctx":2048,"num_predict":96,"seed":42,)"
              R"("temperature":0},"stream":false,"think":false})");
    // Outside a measurement the 224 passed as num_predict is not sent, nor is a seed or a
    // temperature. Forcing the CPU shows up as num_gpu 0, and the context is 4096.
    const json chat = build_ollama_chat_request("m", "p", true, false, 224, std::nullopt);
    EXPECT_EQ(chat["options"].dump(), R"({"num_ctx":4096,"num_gpu":0})");
}

// Out-of-range requests are moved to the nearest bound instead of being refused: a context of 100
// becomes 512 and 100000 becomes 32768, a batch of 8 becomes 32, and 0 or 128 threads become 1 or
// 64. A tuning with no values still sends the default context.
TEST(OllamaChatBodyTest, BoundsTheTuning) {
    struct Case {
        // The braces in the cases fill the tuning by position: context, batch, threads. An empty
        // pair leaves that value unset.
        OllamaTuningRequest tuning;
        const char* options;
    };
    const Case cases[] = {
        {{100, {}, {}}, R"({"num_ctx":512})"},
        {{100000, {}, {}}, R"({"num_ctx":32768})"},
        {{{}, 8, {}}, R"({"num_batch":32,"num_ctx":4096})"},
        {{512, 2048, {}}, R"({"num_batch":512,"num_ctx":512})"},
        {{{}, {}, 0}, R"({"num_ctx":4096,"num_thread":1})"},
        {{{}, {}, 128}, R"({"num_ctx":4096,"num_thread":64})"},
        {{}, R"({"num_ctx":4096})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            build_ollama_chat_request("m", "p", false, false, std::nullopt, c.tuning)["options"]
                .dump(),
            c.options);
}

// The default of 4.5 s matters to the cases without Ollama's timings, because their rate is
// divided by it.
Result<BenchmarkResult> parse(const char* reply, std::chrono::nanoseconds elapsed = 4500ms) {
    return parse_ollama_chat_response("m", "p", json::parse(reply), elapsed, "auto");
}

TEST(OllamaChatReplyTest, MeasuresRatesAndSources) {
    auto measured =
        parse(R"({"message":{"content":" Bonjour "},"eval_count":100,)"
              R"("eval_duration":2000000000,"prompt_eval_count":30,)"
              R"("prompt_eval_duration":1000000000,"total_duration":3999999999,"done":true})");
    ASSERT_TRUE(measured);
    EXPECT_EQ(measured->output_text, "Bonjour");
    // 100 tokens over 2000000000 ns is 50 per second; the elapsed 4.5 s plays no part once the
    // reply has its own timing.
    EXPECT_EQ(measured->estimated_tokens_per_second, 50.0);
    EXPECT_EQ(measured->prompt_tokens_per_second, 30.0);
    // Nanoseconds are cut to whole milliseconds, not rounded: 3999999999 ns gives 3999, not 4000.
    EXPECT_EQ(measured->total_duration_ms, 3999u);
    EXPECT_EQ(measured->measurement_source, "ollama_api");
    EXPECT_FALSE(measured->measurement_note);
    EXPECT_EQ(measured->elapsed_ms, 4500u);
    EXPECT_EQ(measured->runtime_processor, "unknown");

    // Without eval_duration the rate uses the elapsed time: 100 / 4.5 = 22.22, kept as 22.2. The
    // source and the note change too, so an estimate can be told from a measure.
    auto estimated = parse(R"({"message":{"content":"x"},"eval_count":100})");
    ASSERT_TRUE(estimated);
    EXPECT_EQ(estimated->estimated_tokens_per_second, 22.2);
    EXPECT_EQ(estimated->measurement_source, "ollama_api_estimate");
    EXPECT_EQ(estimated->measurement_note,
              "Ollama n'a pas renvoyé eval_count/eval_duration; débit calculé sur le temps total.");

    // Without eval_count the tokens are a quarter of the characters, halves up.
    const std::pair<const char*, std::uint32_t> lengths[] = {
        {R"({"response":"0123456789"})", 3},
        {R"({"response":"012345"})", 2},
        {R"({"response":"01"})", 1},
        {R"({})", 0},
        {R"({"eval_count":-5,"response":"01"})", 1},
        {R"({"eval_count":5.0,"response":"01"})", 1}};
    // Ten characters give 2.5 and so 3, six give 1.5 and so 2. A negative or fractional-typed
    // eval_count counts as absent, so "01" falls back to its length: 0.5, raised to 1.
    for (const auto& [reply, tokens] : lengths)
        EXPECT_EQ(parse(reply)->estimated_tokens, tokens) << reply;
}

TEST(OllamaChatReplyTest, ReadsDoneTruncationAndErrors) {
    struct Case {
        const char* reply;
        bool success;
        bool truncated;
    };
    // An explicit false in `done` marks the run as failed and cut short, even with the reason
    // "stop". A missing or non-boolean `done` counts as finished, and the reason is trimmed before
    // it is compared.
    const Case cases[] = {
        {R"({"response":"a","done":false,"done_reason":"stop"})", false, true},
        {R"({"response":"a"})", true, false},
        {R"({"response":"a","done":true,"done_reason":" length "})", true, true},
        {R"({"response":"a","done":true,"done_reason":"max_tokens"})", true, true},
        {R"({"response":"a","done":"yes"})", true, false},
    };
    for (const auto& c : cases) {
        auto r = parse(c.reply);
        ASSERT_TRUE(r) << c.reply;
        EXPECT_EQ(r->success, c.success) << c.reply;
        EXPECT_EQ(r->output_truncated, c.truncated) << c.reply;
    }
    // The error text wins even when the reply also carries an answer.
    EXPECT_EQ(parse(R"({"error":"model 'x' not found","response":"a"})").error(),
              "Ollama a refusé le test: model 'x' not found");

    // Each "é" takes two bytes, which shows that the limits of 12000 and 700 count characters,
    // while output_chars keeps the full 15000.
    std::string long_answer;
    for (int i = 0; i < 15000; ++i)
        long_answer += "é";
    auto r = parse_ollama_chat_response("m", "p", json{{"message", {{"content", long_answer}}}}, 1s,
                                        "cpu");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->output_chars, 15000u);
    EXPECT_EQ(r->output_text.size(), 12000u * 2);
    EXPECT_EQ(r->output_preview.size(), 700u * 2);
    EXPECT_TRUE(r->output_truncated);
    EXPECT_EQ(r->execution_mode, "cpu");
}

TEST(OllamaPsTest, ProvesPlacementOnlyForTheModel) {
    struct Case {
        const char* list;
        const char* model;
        std::optional<double> percent;
        const char* processor;
    };
    // The edge between "hybrid" and "gpu" lies at 95 percent: 948 of 1000 bytes is 94.8 and
    // hybrid, 950 is gpu. A missing size_vram reads as 0, but a size of 0 gives no ratio and so no
    // placement. A name without a tag matches a tagged entry, ignoring case and outer spaces.
    const Case cases[] = {
        {R"({"models":[{"name":"m:1","size":1000,"size_vram":948}]})", "m:1", 94.8, "hybrid"},
        {R"({"models":[{"name":"m:1","size":1000,"size_vram":950}]})", "m:1", 95.0, "gpu"},
        {R"({"models":[{"name":"m:1","size":10,"size_vram":10}]})", "m:1", 100.0, "gpu"},
        {R"({"models":[{"name":"m:1","size":1000,"size_vram":0}]})", "m:1", 0.0, "cpu"},
        {R"({"models":[{"name":"m:1","size":1000}]})", "m:1", 0.0, "cpu"},
        {R"({"models":[{"name":"m:1","size":0,"size_vram":0}]})", "m:1", std::nullopt, ""},
        {R"({"models":[{"name":"qwen3:8b","size":10,"size_vram":5}]})", " Qwen3 ", 50.0, "hybrid"},
        {R"({"models":[{"model":"qwen3:8b","size":10,"size_vram":5}]})", "qwen3", 50.0, "hybrid"},
        // Another loaded model says nothing about this one, even alone.
        {R"({"models":[{"name":"qwen3:8b","size":10,"size_vram":10}]})", "qwen3:4b", std::nullopt,
         ""},
        {R"({"models":[{"name":"llama3:8b","size":10,"size_vram":10},)"
         R"({"name":"qwen3:4b","size":10,"size_vram":2}]})",
         "qwen3:4b", 20.0, "hybrid"},
        {R"({"models":{}})", "m", std::nullopt, ""},
        {R"([])", "m", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto usage = parse_ollama_ps(json::parse(c.list), c.model);
        // An empty `percent` means that no placement is expected; the assertion must hold before
        // either optional is read below.
        ASSERT_EQ(usage.has_value(), c.percent.has_value()) << c.list;
        if (!usage)
            continue;
        EXPECT_EQ(usage->offload_percent, *c.percent) << c.list;
        EXPECT_EQ(usage->processor, c.processor) << c.list;
        EXPECT_EQ(usage->evidence_source, "ollama_api_ps");
    }
}

TEST(OllamaAddressTest, FollowsOllamaHostRules) {
    const std::pair<std::optional<std::string_view>, const char*> cases[] = {
        {std::nullopt, "http://127.0.0.1:11434"},
        {"  ", "http://127.0.0.1:11434"},
        {"127.0.0.1:4000", "http://127.0.0.1:4000"},
        {"localhost", "http://localhost:11434"},
        {":5000", "http://127.0.0.1:5000"},
        {"http://example.lan", "http://example.lan:80"},
        {"https://example.lan:8443/x", "https://example.lan:8443"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ollama_base_url_from(in), out) << in.value_or("(absent)");
}

} // namespace
} // namespace kelvanor
