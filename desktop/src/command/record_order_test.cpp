// Every record whose members keep a declared order, read from the text the
// page receives: a command's answer as the dispatcher hands it over, or the
// progress event as it is sent. The sorted JSON type would hide a record
// written through it, so each case reads the member names from the text.
#include "command/machine_commands.hpp"
#include "command/mcp_commands.hpp"
#include "command/ollama_chat_commands.hpp"
#include "command/ollama_commands.hpp"
#include "ollama/active_installs.hpp"
#include "ollama/ollama_chat_test_support.hpp"
#include "ollama/ollama_test_fakes.hpp"
#include "platform/main_loop.hpp"
#include "support/member_order.hpp"
#include "support/temp_app_dir.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using Members = std::vector<std::string>;

// The lists are compared element by element, so a moved, missing or extra name fails. A sorted
// object would put machine_key before name, which is how a record written through the sorted type
// shows up here.
const Members kMachineScan = {
    "name",           "machine_key",     "source",   "os_name",          "os_version",   "cpu_name",
    "cpu_cores",      "ram_gb",          "gpu_name", "gpu_vendor",       "gpu_category", "vram_gb",
    "unified_memory", "storage_free_gb", "runtimes", "installed_models", "raw_scan"};
// Describes one element of the scan's installed_models array, reached through a pointer in the
// test below.
const Members kInstalledModel = {"model_name", "model_tag", "size_gb", "runtime", "quantization"};
const Members kBenchmarkResult = {"model",
                                  "prompt",
                                  "elapsed_ms",
                                  "output_chars",
                                  "estimated_tokens",
                                  "estimated_tokens_per_second",
                                  "measurement_source",
                                  "measurement_note",
                                  "total_duration_ms",
                                  "load_duration_ms",
                                  "prompt_eval_count",
                                  "prompt_eval_duration_ms",
                                  "prompt_tokens_per_second",
                                  "eval_count",
                                  "eval_duration_ms",
                                  "success",
                                  "timed_out",
                                  "output_preview",
                                  "output_text",
                                  "output_truncated",
                                  "done_reason",
                                  "error",
                                  "execution_mode",
                                  "runtime_model_size_bytes",
                                  "runtime_vram_bytes",
                                  "runtime_gpu_offload_percent",
                                  "runtime_processor",
                                  "runtime_evidence_source",
                                  "created_at_ms"};
const Members kInstallPreflight = {"schema",
                                   "model",
                                   "runtime",
                                   "runtime_ready",
                                   "model_already_installed",
                                   "storage_free_gb",
                                   "storage_scope",
                                   "storage_source",
                                   "storage_path_exposed",
                                   "checked_at_ms"};
// Shared by three commands: a pull, a removal and a runtime install must all answer with this same
// shape.
const Members kInstallModelResult = {"model",          "success", "elapsed_ms",
                                     "output_preview", "error",   "created_at_ms"};
const Members kCancelInstallResult = {"model", "cancelled", "message", "created_at_ms"};
// Unlike the other lists, this one is checked against an emitted event taken from the recorder,
// not against a command's answer.
const Members kInstallProgressEvent = {"model", "stream", "message", "done", "success"};
const Members kBridgeStatus = {"schema",
                               "contract_version",
                               "running",
                               "base_url",
                               "mcp_url",
                               "mcp_protocol_version",
                               "mcp_server_version",
                               "mcp_tools",
                               "expires_at_ms",
                               "bind",
                               "read_only",
                               "token_exposed"};

// The whole command road: every area's rows, the dispatcher, the pools and
// the answer posted back to the main loop this test thread runs.
class RecordOrder : public ::testing::Test {
  public:
    RecordOrder() {
        // The thread that builds the fixture also runs the test body and iterates the main context
        // in answer(), so it is the one to mark.
        mark_main_thread();
        MachineCommandSettings machine;
        // Runs when a probe environment is asked for, not at registration, so it picks up the
        // ollama_bin that with_ollama sets later. The root is a folder inside the temporary
        // directory, which keeps the scan's /proc files under the test's control.
        machine.probe_env = [this] {
            ProbeEnv env;
            env.root = dir.root() / "root";
            env.search_path = ollama_bin.string();
            return env;
        };
        EXPECT_TRUE(register_machine_commands(table, machine).has_value());

        OllamaCommandSettings ollama;
        ollama.pull_timing.poll = 20ms;
        ollama.preflight_probes = [] {
            // Starts from the process's real probes and replaces two of them, so the mount list
            // and the free space do not depend on the host's disks.
            PreflightProbes probes = PreflightProbes::from_system(ProbeEnv::from_process());
            probes.mount_points = [] { return std::vector<std::string>{"/"}; };
            probes.available_bytes = [](const std::string&) {
                // 64 << 30 is 68,719,476,736 bytes, or 64 GiB. The ULL suffix is needed because
                // that value does not fit in a 32-bit int.
                return std::optional<std::uint64_t>(64ULL << 30);
            };
            return probes;
        };
        EXPECT_TRUE(register_ollama_commands(table, composition, ollama).has_value());

        OllamaChatCommandSettings chat;
        // Dereferences chat_tool at call time. The pointer is null until with_chat sets it, so
        // chat commands must go through that helper and not through answer() directly.
        chat.env = [this] { return test::chat_env_for(server, *chat_tool); };
        EXPECT_TRUE(register_ollama_chat_commands(table, chat).has_value());

        // The callback returns a constant 0, which is enough because the test compares member
        // names and not their values.
        composition.bridge =
            std::make_shared<CapabilityBridgeSlot>([] { return std::uint64_t{0}; });
        EXPECT_TRUE(register_mcp_commands(table, composition).has_value());

        // The recorder's emitter goes into the app handle, which is how the progress events sent
        // during a pull can be read back by the test.
        context = std::make_shared<CommandContext>(
            CommandContext{AppHandle{dir.app_data(), nullptr, recorder.emitter()}});
        test::write_text_file(dir.root() / "root/proc/cpuinfo",
                              "processor : 0\nmodel name : CPU\n");
        // 8388608 kB is 8 × 1024 × 1024 kB, so the scanned machine has 8 GiB of memory whatever
        // the host has.
        test::write_text_file(dir.root() / "root/proc/meminfo", "MemTotal: 8388608 kB\n");
    }

    // The answer's text exactly as the page receives it.
    std::string answer(const std::string& name, json args) {
        // Has three states: empty while no answer has come, then either an error or the answer's
        // text. The wait loop tests only the outer optional, so an error ends the wait as well.
        std::optional<Result<std::string>> reply;
        EXPECT_TRUE(dispatch_command(table, context, name, std::move(args),
                                     [&](Result<std::string> r) { reply = std::move(r); }));
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!reply && std::chrono::steady_clock::now() < deadline) {
            // The reply is delivered by the main context, so this thread has to iterate it or
            // nothing would arrive. FALSE makes the call non-blocking, so the deadline is checked
            // again on each turn, and the short sleep avoids spinning when nothing was pending.
            if (!g_main_context_iteration(nullptr, FALSE))
                std::this_thread::sleep_for(5ms);
        }
        // A timeout and a refused command are both recorded as non-fatal failures. The caller then
        // gets an empty text and the remaining cases still run.
        if (!reply || !*reply) {
            ADD_FAILURE() << name << ": " << (reply ? reply->error() : "no answer");
            return {};
        }
        return **reply;
    }

    // With the pull and removal fake first on PATH and in the scan's search path.
    std::string with_ollama(const std::string& name, json args) {
        // The fake is a local that must outlive the command's run, which is why the call waits
        // inside answer() before this scope ends. Its folder is stored first because the scan's
        // environment reads ollama_bin.
        test::FakeOllamaPath fake;
        ollama_bin = fake.bin();
        return answer(name, std::move(args));
    }

    // With the chat fake first on PATH and the exchange aimed at the fake server.
    std::string with_chat(const std::string& name, json args) {
        test::FakeOllamaTool tool;
        // The listed model has the same name as the one the chat case asks for; change both
        // together.
        tool.set("FAKE_OLLAMA_LIST", "qwen3:0.6b");
        // Points at a local, so the pointer may be used only until this call returns.
        chat_tool = &tool;
        return answer(name, std::move(args));
    }

    test::TempAppDir dir;
    test::EventRecorder recorder;
    test::FakeOllamaServer server;
    test::FakeOllamaTool* chat_tool = nullptr;
    std::filesystem::path ollama_bin;
    Composition composition;
    CommandTable table;
    std::shared_ptr<CommandContext> context;
};

TEST_F(RecordOrder, ThePageReceivesEveryFixedRecordInItsDeclaredOrder) {
    struct Case {
        const char* record;
        // The cases reach the fixture through a RecordOrder&. A test body belongs to a derived
        // class and could not use protected members through such a reference, so the fixture's
        // members are public.
        std::function<std::string(RecordOrder&)> page_text;
        // A JSON pointer: the empty string selects the whole answer, and "/installed_models/0"
        // selects the first model in it.
        std::string pointer; // where the record sits in that text
        // Held by reference, so it must name something that outlives the cases, as the constants
        // above do. A temporary list would leave it dangling.
        const Members& members;
    };
    const json pull = {{"request", {{"model", "good"}}}};
    const std::vector<Case> cases = {
        {"MachineScan", [](auto& t) { return t.with_ollama("scan_machine", json::object()); }, "",
         kMachineScan},
        {"InstalledModel in the scan",
         [](auto& t) { return t.with_ollama("scan_machine", json::object()); },
         "/installed_models/0", kInstalledModel},
        {"BenchmarkResult",
         [](auto& t) {
             return t.with_chat("chat_ollama",
                                {{"request", {{"model", "qwen3:0.6b"}, {"prompt", "Salut"}}}});
         },
         "", kBenchmarkResult},
        {"InstallPreflightResult",
         [](auto& t) {
             return t.with_ollama("preflight_ollama_install", {{"request", {{"model", "llama3"}}}});
         },
         "", kInstallPreflight},
        {"InstallModelResult of a pull",
         [&](auto& t) { return t.with_ollama("install_ollama_model", pull); }, "",
         kInstallModelResult},
        {"InstallModelResult of a removal",
         [](auto& t) {
             return t.with_ollama("delete_ollama_model", {{"request", {{"model", "llama3"}}}});
         },
         "", kInstallModelResult},
        {"InstallModelResult of a runtime install",
         [](auto& t) { return t.answer("install_wsl_runtime", json::object()); }, "",
         kInstallModelResult},
        {"CancelInstallResult",
         [](auto& t) {
             // The model sits at the top level here, not under "request" as in the other calls.
             // This case starts no pull of its own, and the full record is still expected.
             return t.with_ollama("cancel_ollama_install", {{"model", "good"}});
         },
         "", kCancelInstallResult},
        {"InstallProgressEvent",
         [&](auto& t) {
             // The answer is dropped on purpose: the call is made for the events it emits. The
             // recorder is shared by the cases, so the last text is taken after this pull has
             // answered.
             t.with_ollama("install_ollama_model", pull);
             const auto sent = t.recorder.texts();
             // back() on an empty vector is undefined, so a pull that sent nothing yields an empty
             // text instead.
             return sent.empty() ? std::string() : sent.back();
         },
         "", kInstallProgressEvent},
        {"Bridge status",
         [](auto& t) { return t.answer("get_local_capability_bridge_status", json::object()); }, "",
         kBridgeStatus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        // The cases run in order on one fixture, so they share the app directory, the recorder and
        // whatever earlier commands left behind.
        const std::string text = c.page_text(*this);
        EXPECT_EQ(test::member_order(text, c.pointer), c.members) << text;
    }
}

} // namespace
} // namespace kelvanor
