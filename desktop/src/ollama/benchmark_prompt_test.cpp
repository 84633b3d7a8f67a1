/*
 * Checks the prompt rules, the time limits and the consent dialog against literal expected texts
 * and numbers. Lengths are compared in Unicode scalars, with multi-byte characters used where a
 * cut by bytes would give another answer. The consent tests start from a request holding only a
 * model name and then change other fields, so the defaults are covered too.
 */
#include "ollama/benchmark_prompt.hpp"

#include "core/unicode_text.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The standard prompt is 109 characters: 51 for the question and 58 for the instruction, its
// leading line break included.
TEST(BenchmarkPromptTest, ChoosesTheSentPrompt) {
    const std::string instruction(kAnswerInstruction);
    EXPECT_EQ(count_scalars(standard_benchmark_prompt()), 109u);
    EXPECT_EQ(benchmark_prompt(std::nullopt, false), standard_benchmark_prompt());
    EXPECT_EQ(benchmark_prompt(std::nullopt, true), std::string(kStandardQuestion));
    EXPECT_EQ(benchmark_prompt(std::string("  Bonjour  "), false), "Bonjour" + instruction);

    // One byte per character here, so this case checks the 3000 limit alone; the next one tells
    // characters from bytes.
    const std::string long_accented(4000, 'a');
    EXPECT_EQ(benchmark_prompt(long_accented, true), std::string(3000, 'a'));
    // Each é takes two bytes in UTF-8, so this is 600 characters in 1200 bytes. A cut at 500 bytes
    // would keep only 250 of them.
    std::string six_hundred;
    for (int i = 0; i < 600; ++i)
        six_hundred += "é";
    const std::string sent = benchmark_prompt(six_hundred, false);
    EXPECT_EQ(count_scalars(sent), 500u + count_scalars(instruction));
    // The cut comes first, so a prompt that already ends with the
    // instruction gets it a second time.
    EXPECT_EQ(benchmark_prompt(standard_benchmark_prompt(), false),
              standard_benchmark_prompt() + instruction);
}

TEST(BenchmarkPromptTest, RecognisesProtocolsExactly) {
    struct Case {
        std::optional<std::string> protocol;
        std::optional<std::uint32_t> num_predict;
    };
    // The last cases are near misses: another version suffix, other letter case and a leading
    // blank must each give nothing, which pins the exact comparison.
    const Case cases[] = {
        {"kelvanor.recommendation.v2", 224u},
        {"arena_objective_v1", 192u},
        {"kelvanor.autopilot.v1", 192u},
        {"kelvanor.arena.objective.v1", 192u},
        {"kelvanor.private_workload_pack.v1", 192u},
        {"kelvanor.private_workload_pack.v2", std::nullopt},
        {"KELVANOR.AUTOPILOT.V1", std::nullopt},
        {" kelvanor.autopilot.v1", std::nullopt},
        {"kelvanor.benchmark_protocol.v2", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(protocol_num_predict(c.protocol), c.num_predict) << c.protocol.value_or("-");
}

TEST(BenchmarkPromptTest, BoundsTheTimeLimits) {
    // Both bounds are inclusive: 5 and 180 pass unchanged, while 0 and 181 move to the nearest
    // bound.
    const std::pair<std::optional<std::uint64_t>, std::uint64_t> bench[] = {
        {std::nullopt, 45}, {0, 5}, {5, 5}, {6, 6}, {180, 180}, {181, 180}};
    for (const auto& [in, out] : bench)
        EXPECT_EQ(benchmark_time_limit_seconds(in), out);
    // The largest 64-bit value must still come out as 300, which would fail if the request were
    // narrowed before the clamp.
    const std::pair<std::optional<std::uint64_t>, std::uint64_t> chat[] = {
        {std::nullopt, 90}, {0, 5}, {4, 5}, {301, 300}, {UINT64_MAX, 300}};
    for (const auto& [in, out] : chat)
        EXPECT_EQ(chat_time_limit_seconds(in), out);
}

TEST(BenchmarkPromptTest, ChatPromptIsFrenchInstructionAndCutQuestion) {
    // The message is spelled out instead of using kInvalidPromptText, so a change to that constant
    // shows up here.
    EXPECT_EQ(chat_prompt(std::string(" \n\t ")).error(),
              "Question requise pour interroger le modele.");
    EXPECT_EQ(chat_prompt(std::nullopt).error(), "Question requise pour interroger le modele.");
    std::string long_question;
    for (int i = 0; i < 2500; ++i)
        long_question += "€";
    // The two added blanks check the order of steps: cutting first and trimming afterwards would
    // leave 1998 characters, not 2000.
    auto sent = chat_prompt("  " + long_question);
    ASSERT_TRUE(sent);
    const std::string head = "Réponds en français, clairement et directement.\n\n";
    // Must stop the test on failure, since the substr below relies on the head being there.
    ASSERT_TRUE(sent->starts_with(head));
    EXPECT_EQ(count_scalars(sent->substr(head.size())), 2000u);
}

// Leaves every optional field unset, so a test states only what it changes.
BenchmarkRequest request(std::string model) {
    BenchmarkRequest r;
    r.model = std::move(model);
    return r;
}

// Compares the whole message, so any change to wording, line order or blank lines fails here. The
// blanks around the model name must be gone from the dialog.
TEST(BenchmarkConsentTest, WritesTheTenLines) {
    BenchmarkRequest r = request(" qwen3:0.6b ");
    auto dialog = benchmark_consent_text(r);
    ASSERT_TRUE(dialog) << dialog.error();
    EXPECT_EQ(dialog->title, "Autoriser le benchmark local");
    EXPECT_EQ(dialog->confirm_label, "Lancer le test");
    EXPECT_EQ(dialog->cancel_label, "Annuler");
    EXPECT_EQ(dialog->message,
              "Lancer maintenant ce benchmark local ?\n"
              "\n"
              "Modèle : qwen3:0.6b\n"
              "Runtime : Ollama Linux\n"
              "Mode : automatique, accélération GPU si disponible\n"
              "Durée maximale : 45 secondes\n"
              "Prompt : court standard Kelvanor\n"
              "\n"
              "Le modèle doit déjà être installé. Cette commande ne télécharge rien et n'envoie "
              "rien au cloud.\n"
              "Le test peut mobiliser fortement le CPU, le GPU et la mémoire pendant la mesure.");
}

TEST(BenchmarkConsentTest, DescribesRuntimeModeDurationAndPrompt) {
    struct Case {
        std::optional<std::string> prompt;
        std::optional<std::string> runtime;
        std::optional<bool> force_cpu;
        std::optional<std::uint64_t> timeout;
        const char* line;
    };
    // The two standard prompts differ in length, 51 and 109, but share one label. " WSL " shows
    // that the runtime is matched without regard to case or outer blanks, and the limits 3 and 600
    // must appear as 5 and 180, the values after clamping.
    const Case cases[] = {
        {std::string(kStandardQuestion),
         {},
         {},
         {},
         "Prompt : standard Benchmark Commons (51 caractères)"},
        {standard_benchmark_prompt(),
         {},
         {},
         {},
         "Prompt : standard Benchmark Commons (109 caractères)"},
        {"Bonjour", {}, {}, {}, "Prompt : personnalisé (7 caractères)"},
        {{}, " WSL ", {}, {}, "Runtime : Ollama WSL"},
        {{}, {}, true, {}, "Mode : CPU seul, GPU désactivé pour ce test"},
        {{}, {}, {}, 3, "Durée maximale : 5 secondes"},
        {{}, {}, {}, 600, "Durée maximale : 180 secondes"},
    };
    for (const auto& c : cases) {
        BenchmarkRequest r = request("m");
        r.prompt = c.prompt;
        r.runtime = c.runtime;
        r.force_cpu = c.force_cpu;
        r.timeout_seconds = c.timeout;
        auto dialog = benchmark_consent_text(r);
        ASSERT_TRUE(dialog);
        // The added line break makes the expected text match up to the end of its line. The
        // message's last line has no break after it, so it cannot be checked this way.
        EXPECT_NE(dialog->message.find(std::string(c.line) + "\n"), std::string::npos)
            << c.line << "\n"
            << dialog->message;
    }
}

TEST(BenchmarkConsentTest, RefusesABadModelName) {
    // A name of blanks only counts as missing and gets its own message; the others have content
    // but are refused as invalid.
    const std::pair<const char*, const char*> cases[] = {
        {"   ", "Modèle Ollama requis."},
        {"qwen3;rm -rf", "Nom de modèle Ollama invalide."},
        {"-rf", "Nom de modèle Ollama invalide."},
    };
    for (const auto& [model, text] : cases)
        EXPECT_EQ(benchmark_consent_text(request(model)).error(), text) << model;
}

} // namespace
} // namespace kelvanor
