/*
 * Checks the output cleaning on fixed strings, then whole runs against a fake tool whose output,
 * exit code and delay are set by each test. The runs cover the estimate, decoding of long accented
 * text, failure and timeout, leftover processes, and the arguments the tool receives. Failures of
 * the tool are expected as values with `success` false, so these tests assert the result first and
 * read its fields afterwards.
 */
#include "ollama/ollama_chat_cli.hpp"

#include "ollama/ollama_chat_test_support.hpp"
#include "ollama/ollama_test_fakes.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;

TEST(CleanCliOutputTest, KeepsTheAnswerOnly) {
    struct Case {
        const char* raw;
        const char* clean;
    };
    const Case cases[] = {
        {"Thinking...\nOkay, the user asks about VRAM.\n...done thinking\n\nLa VRAM garde le "
         "modèle en mémoire.",
         "La VRAM garde le modèle en mémoire."},
        {"Thinking...\nOkay.\n...done thinking.\nLa VRAM garde le modèle en mémoire.",
         ". La VRAM garde le modèle en mémoire."},
        {"<think>\nlet me check the sizes\n</think>\nRéponse courte.", "Réponse courte."},
        {"Ligne une\nLigne deux", "Ligne une Ligne deux"},
        {"Okay, voici la réponse", "Okay, voici la réponse"},
        {"<think>\nUne idée utile\nI should verify\n</think>\nFin.", "Une idée utile Fin."},
        {"\x1b[?25l\x1b[2KBonjour\r\x1b[K  le   monde \xef\xbf\xbd", "Bonjour le monde"},
        {"...DONE THINKING   ", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clean_cli_output(c.raw), c.clean) << c.raw;

    std::string long_text;
    for (int i = 0; i < 3000; ++i)
        long_text += "à";
    std::string first_700;
    for (int i = 0; i < 700; ++i)
        first_700 += "à";
    // Each "à" is two bytes, so a limit counted in bytes would leave 350 of them.
    EXPECT_EQ(clean_cli_output(long_text), first_700);
}

class CliRunTest : public ::testing::Test {
  protected:
    Result<BenchmarkResult> run(std::chrono::seconds limit = 20s, bool wsl = false) {
        return ollama_cli_run("qwen3:0.6b", "Question", limit,
                              wsl ? OllamaRuntime::wsl : OllamaRuntime::native);
    }
    // Built anew for each test. Within one test, values given to set stay in force for later runs
    // until replaced.
    test::FakeOllamaTool tool;
};

TEST_F(CliRunTest, EstimatesFromTheCleanedOutput) {
    std::string printed;
    for (int i = 0; i < 3000; ++i)
        printed += "x";
    tool.set("FAKE_OLLAMA_RUN_OUT", printed);
    auto r = run();
    ASSERT_TRUE(r) << r.error();
    // The 3000 printed characters are cut to 700 by the cleaning, and 700 times 0.25 gives the 175
    // tokens below.
    EXPECT_EQ(r->output_chars, 700u);
    EXPECT_EQ(r->estimated_tokens, 175u);
    EXPECT_EQ(r->eval_count, 175u);
    EXPECT_TRUE(r->success);
    EXPECT_FALSE(r->timed_out);
    EXPECT_FALSE(r->output_truncated);
    EXPECT_FALSE(r->error);
    // A normal end leaves the reason empty; the timeout path is where it gets a value.
    EXPECT_EQ(r->done_reason, "");
    EXPECT_EQ(r->total_duration_ms, r->elapsed_ms);
    EXPECT_EQ(r->eval_duration_ms, r->elapsed_ms);
    EXPECT_EQ(r->measurement_source, "ollama_cli_estimate");
    EXPECT_EQ(r->execution_mode, "auto");
    EXPECT_EQ(r->runtime_processor, "unknown");
}

// A long accented answer keeps its beginning and every character whole: the
// output is decoded once, not read chunk by chunk into a tail.
TEST_F(CliRunTest, LongAccentedAnswerKeepsItsStart) {
    std::string printed = "Début. ";
    for (int i = 0; i < 6000; ++i)
        printed += "é";
    tool.set("FAKE_OLLAMA_RUN_OUT", printed);
    auto r = run();
    ASSERT_TRUE(r) << r.error();
    // rfind with position 0 can match at the start alone, so this is a prefix test. Keeping a tail
    // of the output would lose "Début.".
    EXPECT_EQ(r->output_text.rfind("Début. ééé", 0), 0u) << r->output_text.substr(0, 40);
    EXPECT_EQ(r->output_chars, 700u);
    // These bytes are U+FFFD, the mark a decoder leaves for a broken character.
    EXPECT_EQ(r->output_text.find("\xef\xbf\xbd"), std::string::npos);
}

TEST_F(CliRunTest, FailureAndTimeoutAreResults) {
    tool.set("FAKE_OLLAMA_RUN_EXIT", "1");
    auto failed = run();
    ASSERT_TRUE(failed) << failed.error();
    EXPECT_FALSE(failed->success);
    // Present but empty: the exit code failed the run while the error stream stayed blank.
    EXPECT_EQ(failed->error, "");
    EXPECT_EQ(failed->output_chars, 0u);
    EXPECT_EQ(failed->estimated_tokens_per_second, 0.0);

    // The exit code of 1 is still set from above. The colour codes around the message must not
    // reach the error text.
    tool.set("FAKE_OLLAMA_RUN_ERR", "\x1b[31mError: model 'qwen3:0.6b' not found\x1b[0m\n");
    EXPECT_EQ(run()->error, "Error: model 'qwen3:0.6b' not found");

    // The exit code goes back to 0, so the failure that follows can come from the time limit
    // alone.
    tool.set("FAKE_OLLAMA_RUN_EXIT", "0");
    tool.set("FAKE_OLLAMA_RUN_OUT", "début");
    tool.set("FAKE_OLLAMA_RUN_SLEEP", "30");
    const auto started = std::chrono::steady_clock::now();
    auto stopped = run(1s);
    ASSERT_TRUE(stopped) << stopped.error();
    // The tool would sleep 30 s, so ending within 15 s shows it was cut short, with ample room for
    // a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    EXPECT_TRUE(stopped->timed_out);
    EXPECT_FALSE(stopped->success);
    EXPECT_TRUE(stopped->output_truncated);
    EXPECT_EQ(stopped->done_reason, "timeout");
    EXPECT_EQ(stopped->error, "Ollama stoppe apres 1 secondes.");
    // Text printed before the stop is still returned.
    EXPECT_EQ(stopped->output_text, "début");
}

TEST(CliRun, NothingOfTheToolsGroupOutlivesTheAnswer) {
    test::FakeOllamaPath fake("ollama_fork_exit.sh");
    auto r = ollama_cli_run("qwen3:0.6b", "Question", 20s, OllamaRuntime::native);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->success);
    EXPECT_EQ(r->output_text, "Bonjour depuis le modèle.");
    // One process group was started, and nothing in it may remain after the call returns, even if
    // the script left a child behind.
    ASSERT_EQ(fake.started_groups().size(), 1u);
    EXPECT_EQ(fake.group_survivors(), std::vector<int>{});
}

TEST_F(CliRunTest, PromptReachesTheToolLiterallyInBothRuntimes) {
    // A shell would expand or split on the quotes, semicolon, substitutions, backslash and
    // variable here, so an unchanged prompt shows that none interpreted it.
    const std::string prompt = "l'heure ; rm -rf / $(id) `id` \"x\" \\n $HOME";
    for (const OllamaRuntime runtime : {OllamaRuntime::native, OllamaRuntime::wsl}) {
        auto r = ollama_cli_run("qwen3:0.6b", prompt, 20s, runtime);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(tool.prompt_seen(), prompt) << runtime_label(runtime);
        // The three are "run", the model and the prompt; a prompt split at its spaces would raise
        // the count.
        EXPECT_EQ(tool.argc_seen(), "3");
    }
}

} // namespace
} // namespace kelvanor
