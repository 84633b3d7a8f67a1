/*
 * Runs the install functions against a replaced PATH and checks both the returned record and the
 * recorded events. FakeOllamaPath provides a runtime that answers or is stopped, OpenerOnlyPath a
 * machine without one. Each test that needs such a fixture builds it before calling
 * ProbeEnv::from_process(). The environment belongs to the whole process, so these tests must not
 * run at the same time in threads of one process.
 */
#include "ollama/runtime_installs.hpp"

#include "ollama/ollama_test_fakes.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using test::EventRecorder;
using test::FakeOllamaPath;

// A PATH holding only a recording opener: the runtime check finds no tool,
// and no real opener can stand in for a removed one.
class OpenerOnlyPath {
  public:
    OpenerOnlyPath() {
        // The process id keeps test programs running side by side apart. Fixtures within one
        // process share the path, so only one may be alive at a time.
        dir_ = std::filesystem::temp_directory_path() /
               ("kelvanor-opener-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // The script writes to a temporary name and then renames it, so opened() cannot read a
        // half-written record. mv is called by its full path because PATH holds only this
        // directory. The unnamed stream closes at the end of the statement, leaving the script
        // complete before anything runs it.
        std::ofstream(dir_ / "xdg-open")
            << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" << (dir_ / "opened.tmp").string()
            << "\"\n/bin/mv \"" << (dir_ / "opened.tmp").string() << "\" \""
            << (dir_ / "opened").string() << "\"\n";
        // A file created through ofstream has no execute permission.
        std::filesystem::permissions(dir_ / "xdg-open", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        // Copied before setenv, which may invalidate the pointer getenv returned.
        saved_ = path ? path : "";
        ::setenv("PATH", dir_.c_str(), 1);
    }
    ~OpenerOnlyPath() {
        ::setenv("PATH", saved_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }
    // The opener's argument count and first argument, once it has run.
    std::optional<std::string> opened() const {
        // The opener runs on its own after the call has returned, so its record is polled for: 500
        // tries 10 ms apart, about 5 seconds. After that the empty optional fails the caller's
        // comparison.
        for (int i = 0; i < 500; ++i) {
            std::ifstream in(dir_ / "opened");
            if (in) {
                std::stringstream text;
                text << in.rdbuf();
                return text.str();
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }
    void remove_opener() { std::filesystem::remove(dir_ / "xdg-open"); }

  private:
    std::filesystem::path dir_;
    std::string saved_;
};

TEST(OllamaRuntimeInstall, AnsweringRuntimeNeedsNothing) {
    FakeOllamaPath fake;
    EventRecorder recorder;
    AppHandle app{{}, nullptr, recorder.emitter()};
    auto result = install_ollama_runtime(app, ProbeEnv::from_process());
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->success);
    EXPECT_EQ(result->model, "ollama");
    EXPECT_EQ(result->output_preview, "Ollama déjà installé.");
    // A single event also shows that the run stopped before the page was reached.
    ASSERT_EQ(recorder.events().size(), 1u);
    EXPECT_EQ(recorder.events()[0].at("message"), "Ollama est déjà installé et accessible.");
}

// The program is there and its server is not: installing again would not
// start it, so the page is not opened and the answer says how to start it.
TEST(OllamaRuntimeInstall, AStoppedServerIsStartedNotDownloaded) {
    FakeOllamaPath fake;
    fake.stop_server();
    EventRecorder recorder;
    AppHandle app{{}, nullptr, recorder.emitter()};
    auto result = install_ollama_runtime(app, ProbeEnv::from_process());
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->success);
    EXPECT_EQ(result->output_preview, kOllamaStoppedText);
    ASSERT_EQ(recorder.events().size(), 1u);
    EXPECT_EQ(recorder.events()[0].at("message"), kOllamaStoppedText);
    EXPECT_EQ(recorder.events()[0].at("stream"), "info");
}

TEST(OllamaRuntimeInstall, OpensTheDownloadPageAsOneArgument) {
    OpenerOnlyPath path;
    ::unsetenv("KELVANOR_OLLAMA_DOWNLOAD_URL");
    EventRecorder recorder;
    AppHandle app{{}, nullptr, recorder.emitter()};
    auto result = install_ollama_runtime(app, ProbeEnv::from_process());
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->success);
    // The "1" is the argument count, which shows that the address arrived whole; the second line
    // is the default page, as the setting is unset.
    EXPECT_EQ(path.opened(), "1\nhttps://ollama.com/download\n");
    const auto events = recorder.events();
    // The command event, then the info event that carries done.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].at("stream"), "cmd");
    EXPECT_EQ(events[1].at("stream"), "info");
    EXPECT_EQ(events[1].at("done"), true);
}

TEST(OllamaRuntimeInstall, FailuresToOpenAreReported) {
    struct Case {
        const char* name;
        const char* url_setting;
        bool remove_opener;
        std::string reason;
    };
    // Only the first case gets as far as launching. The others keep a working opener, so their
    // failure can come only from the address check; the last is refused for its space, which is
    // not above 0x20.
    for (const auto& c :
         std::vector<Case>{{"no_opener", nullptr, true, "No such file or directory"},
                           {"plain_http_refused", "http://ollama.com/download", false,
                            "adresse de la page Ollama refusée"},
                           {"user_info_refused", "https://user@ollama.com/", false,
                            "adresse de la page Ollama refusée"},
                           {"space_refused", "https://ollama.com/ --new", false,
                            "adresse de la page Ollama refusée"}}) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, which brings back the opener an earlier case removed.
        OpenerOnlyPath path;
        if (c.remove_opener)
            path.remove_opener();
        if (c.url_setting)
            ::setenv("KELVANOR_OLLAMA_DOWNLOAD_URL", c.url_setting, 1);
        EventRecorder recorder;
        AppHandle app{{}, nullptr, recorder.emitter()};
        // The setting is cleared right after the call, ahead of the assertions: a failing ASSERT
        // returns from the test and would leave the setting to the tests that follow.
        auto result = install_ollama_runtime(app, ProbeEnv::from_process());
        ::unsetenv("KELVANOR_OLLAMA_DOWNLOAD_URL");
        // The Result is good even though the opening failed; the failure is in the record.
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->success);
        EXPECT_EQ(result->output_preview, "");
        EXPECT_EQ(result->error, "Impossible de lancer l'installation automatique Ollama: "
                                 "ouverture page Ollama impossible (Impossible d'ouvrir Ollama: " +
                                     c.reason + ")");
        // No command event comes before the error, since that one is sent only once the page is
        // open.
        ASSERT_EQ(recorder.events().size(), 1u);
        EXPECT_EQ(recorder.events()[0].at("stream"), "erreur");
    }
}

// Needs no PATH fixture, as this function reads nothing from the environment.
TEST(WslRuntimeInstall, SaysWslDoesNotApply) {
    EventRecorder recorder;
    AppHandle app{{}, nullptr, recorder.emitter()};
    auto result = install_wsl_runtime(app);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->model, "wsl");
    // Only the beginning is compared, so the rest of the sentence may be reworded.
    EXPECT_TRUE(result->output_preview.starts_with("WSL ne s'applique pas sous Linux"));
    ASSERT_EQ(recorder.events().size(), 1u);
    EXPECT_EQ(recorder.events()[0].at("stream"), "ok");
}

} // namespace
} // namespace kelvanor
