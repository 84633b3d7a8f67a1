/*
 * Exercises the consented benchmark, the bare measured run and the chat against a fake Ollama
 * server and a fake command-line tool. The fixture wires both fakes into one environment, a
 * scripted dialog supplies the consent, and the tests then read back the bodies the server
 * received to see what was really sent. Failures come in two forms that the tests keep apart: a
 * failed Result when the exchange was refused beforehand, and a returned result with success false
 * when the exchange gave nothing usable. One test compares whole result documents with fixture
 * files and can rewrite them on request.
 */
#include "ollama/benchmark_runner.hpp"

#include "ollama/benchmark_prompt.hpp"
#include "ollama/ollama_chat_test_support.hpp"
#include "ollama/ollama_chat_text.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace kelvanor {
namespace {

using test::FakeOllamaServer;
using test::FakeOllamaTool;

// Answers every confirmation as scripted and remembers what it was shown.
class ScriptedConfirm : public NativeDialogs {
  public:
    // The one answer serves each call, so a test needs a new object to change the user's mind.
    explicit ScriptedConfirm(std::expected<bool, DialogError> answer) : answer_(answer) {}
    std::expected<bool, DialogError> confirm(const ConfirmDialog& dialog) override {
        shown.push_back(dialog);
        return answer_;
    }
    std::expected<std::optional<std::filesystem::path>, DialogError>
    pick_folder(std::string_view) override {
        // Succeeds with no folder chosen; it is here because the interface requires it.
        return std::optional<std::filesystem::path>{};
    }
    // Public so that tests can check both how many dialogs appeared and their wording; an empty
    // list means consent was not asked for.
    std::vector<ConfirmDialog> shown;

  private:
    std::expected<bool, DialogError> answer_;
};

// Leaves the other fields at their defaults, so a test sets just the one it is about.
BenchmarkRequest request_for(std::string model) {
    BenchmarkRequest r;
    r.model = std::move(model);
    return r;
}

// Reads the latest chat body, so inside a loop each case sees its own exchange. With nothing sent
// it gives a null json, which then fails the comparison instead of throwing on an empty list.
json sent_options(const FakeOllamaServer& server) {
    const auto bodies = server.chat_bodies();
    return bodies.empty() ? json() : json::parse(bodies.back())["options"];
}

std::string sent_prompt(const FakeOllamaServer& server) {
    const auto bodies = server.chat_bodies();
    return bodies.empty() ? "" : json::parse(bodies.back())["messages"][0]["content"];
}

class BenchmarkCommandTest : public ::testing::Test {
  protected:
    // Two models are listed; a request for another one, such as mistral:7b, must be refused as not
    // confirmed.
    BenchmarkCommandTest() { tool.set("FAKE_OLLAMA_LIST", "qwen3:0.6b\nllama3:latest"); }
    FakeOllamaServer server;
    FakeOllamaTool tool;
    // Built from server and tool, so it has to stay declared after them: members are initialised
    // in declaration order.
    OllamaChatEnv env = test::chat_env_for(server, tool);
};

TEST_F(BenchmarkCommandTest, RefusesBeforeAnyDialogInOrder) {
    struct Case {
        const char* model;
        std::optional<bool> tool_present;
        const char* error;
    };
    // The second case has two faults, a bad name and no tool, and expects the name error, which
    // pins the order of the checks. The last one asks for a listed model while the tool cannot be
    // found: that reads as not confirmed, not as a silent runtime.
    const Case cases[] = {
        {"  ", true, "Modèle Ollama requis."},
        {"qwen3$(id)", false, "Nom de modèle Ollama invalide."},
        {"mistral:7b", true,
         "Le modèle n'est pas confirmé dans le runtime Ollama demandé. Aucun téléchargement "
         "automatique n'a été lancé."},
        {"qwen3:0.6b", false,
         "Le modèle n'est pas confirmé dans le runtime Ollama demandé. Aucun téléchargement "
         "automatique n'a été lancé."},
    };
    for (const auto& c : cases) {
        if (!*c.tool_present)
            env.probe.search_path = "/nonexistent";
        // The script would accept, so a dialog reached by mistake would go on to an exchange and
        // be caught by either emptiness check.
        ScriptedConfirm dialogs(true);
        auto r = benchmark_ollama(env, &dialogs, request_for(c.model));
        ASSERT_FALSE(r) << c.model;
        EXPECT_EQ(r.error(), c.error) << c.model;
        EXPECT_TRUE(dialogs.shown.empty()) << c.model;
        // The environment is shared by the whole loop, so the path is put back before the next
        // case.
        env.probe.search_path = tool.search_path();
    }
    EXPECT_TRUE(server.chat_bodies().empty());
}

TEST_F(BenchmarkCommandTest, DialogFailuresHaveTheirTexts) {
    // The model is listed in all three calls, so the error can come only from the dialog. A
    // missing dialog object and a dialog without a window give the same text.
    EXPECT_EQ(benchmark_ollama(env, nullptr, request_for("qwen3:0.6b")).error(),
              "Fenêtre native Kelvanor indisponible.");
    ScriptedConfirm no_window(std::unexpected(DialogError{DialogFailure::no_window, ""}));
    EXPECT_EQ(benchmark_ollama(env, &no_window, request_for("qwen3:0.6b")).error(),
              "Fenêtre native Kelvanor indisponible.");
    ScriptedConfirm lost(std::unexpected(DialogError{DialogFailure::interrupted, "annulé"}));
    EXPECT_EQ(benchmark_ollama(env, &lost, request_for("qwen3:0.6b")).error(),
              "Dialogue système Kelvanor interrompu : annulé");
    EXPECT_TRUE(server.chat_bodies().empty());
}

TEST_F(BenchmarkCommandTest, DeclinedConsentMakesNoExchange) {
    ScriptedConfirm declined(false);
    // The untagged name still gets as far as the dialog, although the fake list carries qwen3 only
    // with its 0.6b tag.
    auto r = benchmark_ollama(env, &declined, request_for("qwen3"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "benchmark_cancelled_by_user: benchmark annulé dans la boîte de dialogue système");
    ASSERT_EQ(declined.shown.size(), 1u);
    EXPECT_EQ(declined.shown[0].title, "Autoriser le benchmark local");
    EXPECT_TRUE(server.chat_bodies().empty());
    // An exchange can fall back to the command-line tool, so the server's record alone would not
    // show that nothing was sent.
    EXPECT_FALSE(tool.prompt_seen());
}

TEST_F(BenchmarkCommandTest, AcceptedConsentMeasuresWhatTheDialogSaid) {
    // Places the running model wholly on the CPU, which is where the runtime_processor checked
    // below comes from.
    server.set_ps({200, FakeOllamaServer::ps_with("qwen3:0.6b", 1000, 0)});
    ScriptedConfirm accepted(true);
    // The spaces around the name are deliberate: the result must carry the trimmed form.
    BenchmarkRequest request = request_for(" qwen3:0.6b ");
    request.force_cpu = true;
    // Above the limit on purpose: 600 seconds asked for must appear as 180 in the dialog.
    request.timeout_seconds = 600;
    auto r = benchmark_ollama(env, &accepted, request);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(accepted.shown.size(), 1u);
    EXPECT_NE(accepted.shown[0].message.find("Mode : CPU seul, GPU désactivé pour ce test\n"
                                             "Durée maximale : 180 secondes\n"),
              std::string::npos);
    EXPECT_EQ(r->model, "qwen3:0.6b");
    EXPECT_EQ(r->prompt, standard_benchmark_prompt());
    EXPECT_EQ(r->execution_mode, "cpu");
    EXPECT_EQ(r->runtime_processor, "cpu");
    // Forcing the CPU shows up as num_gpu 0, and 96 is the output length used when no protocol is
    // named.
    EXPECT_EQ(
        sent_options(server),
        json::parse(R"({"num_ctx":2048,"num_gpu":0,"num_predict":96,"seed":42,"temperature":0})"));
}

TEST_F(BenchmarkCommandTest, ProtocolsSetPromptAndOutputLength) {
    const std::string long_prompt(4000, 'q');
    struct Case {
        std::optional<std::string> protocol;
        std::uint32_t num_predict;
        std::size_t prompt_chars;
    };
    // All cases start from 4000 characters. The first two protocols keep 3000 of them with nothing
    // added; the other two keep 500 and gain 58 characters of added text, 558 in total. A named
    // protocol can therefore behave just like none at all.
    const Case cases[] = {
        {"kelvanor.recommendation.v2", 224, 3000},
        {"kelvanor.arena.objective.v1", 192, 3000},
        {"kelvanor.local_action_benchmark.v1", 96, 500 + 58},
        {std::nullopt, 96, 500 + 58},
    };
    for (const auto& c : cases) {
        BenchmarkRequest request = request_for("qwen3:0.6b");
        request.prompt = long_prompt;
        request.protocol = c.protocol;
        // Calls the measured run directly, so neither the list nor a dialog plays a part.
        auto r = run_ollama_benchmark(env, request);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(sent_options(server)["num_predict"], c.num_predict);
        // Counts Unicode scalars and not bytes, so an accented letter counts once.
        EXPECT_EQ(utf8_to_scalars(sent_prompt(server)).size(), c.prompt_chars);
    }
}

// A private pack's instruction is the whole prompt the model receives: no
// answer instruction is added, so the page's digest of it stays true.
TEST_F(BenchmarkCommandTest, PrivatePackPromptReachesTheModelByteForByte) {
    // Alternates a two-byte and a one-byte character: 175 of each make 350 characters but 525
    // bytes. A 500 limit counted in bytes would cut this prompt, and one applied at an odd byte
    // could split a letter.
    std::string pack_prompt;
    for (int i = 0; i < 350; ++i)
        pack_prompt += i % 2 == 0 ? "é" : "x";
    BenchmarkRequest request = request_for("qwen3:0.6b");
    request.prompt = pack_prompt;
    request.protocol = "kelvanor.private_workload_pack.v1";
    auto r = run_ollama_benchmark(env, request);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(sent_prompt(server), pack_prompt);
    EXPECT_EQ(sent_options(server)["num_predict"], 192);
}

TEST_F(BenchmarkCommandTest, ChatAsksInFrenchWithoutMeasuring) {
    BenchmarkRequest request = request_for("qwen3:0.6b");
    request.prompt = "  Bonjour ?  ";
    // Set to show that the chat ignores it: the options sent hold num_ctx alone, without an output
    // length.
    request.protocol = "kelvanor.recommendation.v2";
    auto r = chat_ollama(env, request);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(sent_prompt(server), "Réponds en français, clairement et directement.\n\nBonjour ?");
    EXPECT_EQ(sent_options(server), json::parse(R"({"num_ctx":4096})"));

    request.prompt = " \n ";
    EXPECT_EQ(chat_ollama(env, request).error(), "Question requise pour interroger le modele.");
    // Still one body, from the first question: the blank one was refused before anything was sent.
    EXPECT_EQ(server.chat_bodies().size(), 1u);
}

// What an Ollama answering without usable data gave before: an empty answer
// at millions of tokens per second, a rate over a bare round trip. Each is a
// failed measure with its reason and no rate; a sound reply and the
// estimate that kept Ollama's total time still measure.
TEST_F(BenchmarkCommandTest, AMeasureWithoutOutputOrTimingsIsAFailure) {
    const std::string no_output =
        "Mesure inutilisable : le modèle n'a renvoyé aucun jeton de sortie.";
    const std::string no_timing =
        "Mesure inutilisable : Ollama n'a renvoyé aucune durée de génération.";
    struct Case {
        const char* name;
        const char* reply;
        std::string error; // empty: a measure
    };
    // Durations are in nanoseconds. The sound reply is 60 tokens in one second; the next claims
    // 1551 tokens in one microsecond with no text at all. The third has text but counts zero
    // tokens, the fourth has text with neither count nor duration, and the last has 8 tokens
    // against a total of 0.4 seconds, enough for an estimate.
    const Case cases[] = {
        {"a sound reply",
         R"({"message":{"content":"Bonjour."},"done":true,"eval_count":60,"eval_duration":1000000000,"total_duration":1500000000})",
         ""},
        {"an empty answer counted in tokens",
         R"({"message":{"content":""},"done":true,"eval_count":1551,"eval_duration":1000,"total_duration":3000000})",
         no_output},
        {"no output token", R"({"message":{"content":"Bonjour."},"done":true,"eval_count":0})",
         no_output},
        {"an answer without any timing", R"({"message":{"content":"Bonjour, voici."},"done":true})",
         no_timing},
        {"only Ollama's total time",
         R"({"message":{"content":"Bonjour, voici."},"done":true,"eval_count":8,"total_duration":400000000})",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.set_chat({200, c.reply});
        ScriptedConfirm accepted(true);
        auto r = benchmark_ollama(env, &accepted, request_for("qwen3:0.6b"));
        // An unusable measure still arrives as a value; its reason is in the error field, not in
        // the Result.
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->success, c.error.empty());
        EXPECT_EQ(r->error.value_or(""), c.error);
        if (!c.error.empty()) {
            EXPECT_EQ(r->estimated_tokens_per_second, 0.0);
        }
    }
}

// The standard test as the page's tests read it, against an Ollama whose
// running-model list does not name the model (a measure without its CPU/GPU
// placement) and against one that places it wholly on the CPU. The two clock
// readings are fixed; KELVANOR_UPDATE_FIXTURES=1 writes the documents again
// after a deliberate change.
TEST_F(BenchmarkCommandTest, StandardTestDocumentsForThePage) {
    struct Case {
        const char* file;
        const char* ps;
        bool placed;
    };
    // Must outlive the table below, which keeps only a pointer to its characters.
    const std::string on_cpu = FakeOllamaServer::ps_with("qwen3:0.6b", 523'000'000, 0);
    const Case cases[] = {
        {"benchmark-without-placement.json", R"({"models":[]})", false},
        {"benchmark-on-cpu.json", on_cpu.c_str(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        server.set_ps({200, c.ps});
        ScriptedConfirm accepted(true);
        auto r = benchmark_ollama(env, &accepted, request_for("qwen3:0.6b"));
        ASSERT_TRUE(r) << r.error();
        EXPECT_TRUE(r->success);
        EXPECT_EQ(r->measurement_source, "ollama_api");
        // Compares two booleans, so it also fails when placement is claimed although the list
        // named no model.
        EXPECT_EQ(r->runtime_evidence_source == "ollama_api_ps", c.placed);
        // Both values differ from run to run; fixing them makes the text comparable to a stored
        // file.
        r->elapsed_ms = 3400;
        r->created_at_ms = 1'767'000'000'000;
        const std::string text = benchmark_result_to_text(*r) + "\n";
        const std::filesystem::path path =
            std::filesystem::path(KELVANOR_FIXTURES_DIR) / "ollama" / c.file;
        // Looks at the first character only. The comparison below then reads the file just
        // written, so an updating run proves nothing about the earlier content.
        if (const char* update = std::getenv("KELVANOR_UPDATE_FIXTURES"); update && *update == '1')
            test::write_text_file(path, text);
        EXPECT_EQ(test::read_text_file(path), text);
    }
}

// Ollama's program is there but its server is down: the benchmark and the
// chat say so and how to start it, with the tool's words only as detail.
TEST_F(BenchmarkCommandTest, OllamaNotRunningIsSaidWithWhatToDo) {
    tool.set("FAKE_OLLAMA_SERVER_DOWN", "1");
    // No Ollama is expected to listen on this port, so the direct request fails as well as the
    // tool.
    env.base_url = "http://127.0.0.1:1";
    ScriptedConfirm accepted(true);
    auto measured = benchmark_ollama(env, &accepted, request_for("qwen3:0.6b"));
    ASSERT_FALSE(measured);
    EXPECT_EQ(measured.error(), kOllamaSilentText);
    EXPECT_TRUE(accepted.shown.empty());

    BenchmarkRequest question = request_for("qwen3:0.6b");
    question.prompt = "Bonjour ?";
    auto chat = chat_ollama(env, question);
    // The chat has no presence check, so it finds the silence during the exchange and reports it
    // inside a result, where the benchmark returned a failed Result before its dialog.
    ASSERT_TRUE(chat) << chat.error();
    EXPECT_FALSE(chat->success);
    EXPECT_EQ(chat->error.value_or(""),
              std::string(kOllamaSilentText) +
                  " Détail : Error: could not connect to ollama app, is it running?");
}

} // namespace
} // namespace kelvanor
