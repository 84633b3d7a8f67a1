/*
 * Dispatches the model and runtime commands by name, as the page does, with a fake tool on hand
 * and a recorder for progress events. The fixture replaces the disk probes and shortens the pull's
 * poll interval, and the rest goes through the real registration and dispatcher. The tests cover
 * the row kinds, a pull followed by a removal, refused arguments, and the preflight with and
 * without a runtime.
 */
#include "command/dispatch_and_wait_test.hpp"
#include "command/ollama_commands.hpp"

#include "ollama/active_installs.hpp"
#include "ollama/ollama_test_fakes.hpp"
#include "platform/main_loop.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using test::EventRecorder;
using test::FakeOllamaPath;

// The page's road: dispatch by name, the body on its pool, the answer back
// on the main loop that this test thread runs.
class OllamaCommandRoad : public ::testing::Test {
  protected:
    OllamaCommandRoad() {
        mark_main_thread();
        OllamaCommandSettings settings;
        // A short poll interval keeps the pull tests quick.
        settings.pull_timing.poll = 20ms;
        settings.preflight_probes = [this] { return preflight_probes(); };
        // The composition can be a local: registration copies the shared registry out of it, and
        // nothing refers to it afterwards.
        Composition composition;
        composition.installs = installs;
        EXPECT_TRUE(register_ollama_commands(table, composition, settings).has_value());
        // There are no native dialogs in this context; progress events go to the recorder.
        context = std::make_shared<CommandContext>(
            CommandContext{AppHandle{{}, nullptr, recorder.emitter()}});
    }

    // Starts from the real system probes and replaces just the disk ones, so the reported free
    // space doesn't depend on the machine running the tests.
    PreflightProbes preflight_probes() {
        PreflightProbes probes = PreflightProbes::from_system(ProbeEnv::from_process());
        probes.mount_points = [] { return std::vector<std::string>{"/"}; };
        // 64 shifted left by 30 bits is 68719476736 bytes, which the preflight reports as 64.0 in
        // storage_free_gb.
        probes.available_bytes = [](const std::string&) {
            return std::optional<std::uint64_t>(64ULL << 30);
        };
        return probes;
    }

    Result<json> call(const std::string& name, json args) {
        return test::dispatch_and_parse(table, context, name, std::move(args));
    }

    EventRecorder recorder;
    std::shared_ptr<ActiveInstalls> installs = std::make_shared<ActiveInstalls>();
    CommandTable table;
    std::shared_ptr<CommandContext> context;
};

TEST_F(OllamaCommandRoad, EveryCommandIsRegisteredWithItsKind) {
    // The kind decides which thread decodes and which runs the body, so a change of kind should be
    // a deliberate one that also changes this list.
    for (const auto& [name, kind] : std::vector<std::pair<std::string, CommandKind>>{
             {"install_ollama_model", CommandKind::decode_on_main_run_on_pool},
             {"cancel_ollama_install", CommandKind::decode_on_main_run_on_pool},
             {"delete_ollama_model", CommandKind::decode_on_main_run_on_pool},
             {"install_ollama_runtime", CommandKind::decode_on_main_run_on_pool},
             {"install_wsl_runtime", CommandKind::decode_on_main_run_on_pool},
             {"preflight_ollama_install", CommandKind::decode_and_run_on_pool}}) {
        const CommandRow* row = table.find(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->kind, kind) << name;
    }
}

TEST_F(OllamaCommandRoad, PullAndRemoveAsThePageCallsThem) {
    // The fake is not named again in this test; it works by existing, so it has to stay a local
    // that lives until the end.
    FakeOllamaPath fake;
    auto pulled = call("install_ollama_model", {{"request", {{"model", "good"}}}});
    ASSERT_TRUE(pulled) << pulled.error();
    EXPECT_EQ(pulled->at("success"), true);
    // Reading with at throws on a missing member, so this needs error to be present and null, not
    // left out.
    EXPECT_EQ(pulled->at("error"), nullptr);
    EXPECT_EQ(pulled->size(), 6u);
    EXPECT_TRUE(recorder.saw("ok", "Installation terminée."));

    // A request may also come as an array, with its fields read by position; the first one is the
    // model.
    auto removed = call("delete_ollama_model", {{"request", json::array({"llama3", 30, nullptr})}});
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(removed->at("output_preview"), "llama3 supprimé.");

    // The pull has already finished, so there is nothing to cancel. That is a normal answer, not
    // an error.
    auto cancelled = call("cancel_ollama_install", {{"model", "good"}});
    ASSERT_TRUE(cancelled) << cancelled.error();
    EXPECT_EQ(cancelled->at("cancelled"), false);
}

TEST_F(OllamaCommandRoad, UnreadableArgumentsNeverReachTheTool) {
    FakeOllamaPath fake;
    struct Case {
        const char* command;
        json args;
        std::string error;
    };
    // Missing, mistyped or misspelled arguments fail in decoding and name the command and
    // argument. The names "-rf" and "llama 3" are valid strings, so they decode and are then
    // refused by the name check with its own text. Field names are case-sensitive: "Model" does
    // not count as "model".
    const std::vector<Case> cases = {
        {"install_ollama_model", json::object(),
         "invalid args `request` for command `install_ollama_model`: command "
         "install_ollama_model missing required key request"},
        {"install_ollama_model",
         {{"request", {{"model", "m"}, {"timeout_seconds", -1}}}},
         "invalid args `request` for command `install_ollama_model`: invalid value: integer "
         "`-1`, expected u64"},
        {"install_ollama_model",
         {{"request", {{"model", "-rf"}}}},
         "Nom de modèle Ollama invalide."},
        {"delete_ollama_model",
         {{"request", {{"Model", "m"}}}},
         "invalid args `request` for command `delete_ollama_model`: missing field `model`"},
        {"cancel_ollama_install",
         {{"model", 3}},
         "invalid args `model` for command `cancel_ollama_install`: invalid type: integer `3`, "
         "expected a string"},
        {"preflight_ollama_install",
         {{"request", {{"model", "llama 3"}}}},
         "Nom de modèle Ollama invalide."},
    };
    for (const auto& c : cases) {
        auto r = call(c.command, c.args);
        ASSERT_FALSE(r) << c.command;
        EXPECT_EQ(r.error(), c.error);
    }
    // Checked once after the loop, so it covers all the cases together.
    EXPECT_FALSE(fake.tool_was_called());
}

TEST_F(OllamaCommandRoad, PreflightAnswersTheWholeRecord) {
    FakeOllamaPath fake;
    // Spaces around the name are trimmed and the cleaned name is reported back, whereas a space
    // inside a name is refused.
    auto r = call("preflight_ollama_install", {{"request", {{"model", " llama3 "}}}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->at("schema"), "kelvanor.install_safety_preflight.v1");
    EXPECT_EQ(r->at("model"), "llama3");
    EXPECT_EQ(r->at("runtime"), "ollama");
    EXPECT_EQ(r->at("runtime_ready"), true);
    EXPECT_EQ(r->at("model_already_installed"), true);
    EXPECT_EQ(r->at("storage_free_gb"), 64.0);
    EXPECT_EQ(r->at("storage_path_exposed"), false);
    EXPECT_EQ(r->size(), 10u);
}

TEST_F(OllamaCommandRoad, PreflightWithoutRuntime) {
    const char* path = std::getenv("PATH");
    // The value is copied because the pointer from getenv may stop being valid once setenv changes
    // the variable.
    const std::string saved = path ? path : "";
    ::setenv("PATH", "/nonexistent-kelvanor", 1);
    auto r = call("preflight_ollama_install", {{"request", {{"model", "llama3"}}}});
    ::setenv("PATH", saved.c_str(), 1);
    // Asserted after PATH has been put back: a failed ASSERT leaves the test at once, and later
    // tests would inherit the bad value.
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->at("runtime_ready"), false);
    EXPECT_EQ(r->at("model_already_installed"), false);
    EXPECT_EQ(r->at("storage_source"), "native_model_store_volume");
}

TEST_F(OllamaCommandRoad, WslInstallSaysItDoesNotApply) {
    // The answer is a success whose record names wsl, so the page can show it like any other
    // install result.
    auto r = call("install_wsl_runtime", json::object());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->at("model"), "wsl");
}

} // namespace
} // namespace kelvanor
