// The Codex CLI's own sandbox with real bubblewrap, probed from inside by a
// stand-in CLI: it reaches a loopback listener of the host and writes its
// workspace and its configuration folder (the plain controls), while the
// program's data folder, a UNIX socket made in the host's /tmp before the
// run (a terminal multiplexer's server) and the user's runtime folder (the
// session bus, the user's service manager) are not there.
#include "workstack_arena/codex_sandbox.hpp"

#include "fakes/fake_agent_clis.hpp"
#include "platform/loopback_socket.hpp"
#include "support/temp_app_dir.hpp"
#include "workstack_arena/codex_supervision.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A UNIX socket listening at `path` for as long as it lives.
class HostSocket {
  public:
    explicit HostSocket(fs::path path) : path_(std::move(path)) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(fd_, 1) == 0;
    }
    ~HostSocket() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    HostSocket(const HostSocket&) = delete;
    HostSocket& operator=(const HostSocket&) = delete;
    bool bound() const { return bound_; }

  private:
    fs::path path_;
    int fd_ = -1;
    bool bound_ = false;
};

class CodexSandbox : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!find_program("bwrap")) {
            GTEST_SKIP() << "bubblewrap absent";
        }
        fs::create_directories(config_);
        fs::create_directories(workspace_);
        test::write_text_file(workspace_ / ".kelvanor-run-contract.json", "{}");
        test::write_text_file(temp_.app_data() / "hidden-suite.json", "sealed");
        ::setenv("PATH", (fakes_.string() + ":/usr/bin:/bin").c_str(), 1);
        ::setenv("CODEX_HOME", config_.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("CODEX_HOME"); }

    // The run's command as the pilot builds it, and the hidden folders it names.
    Result<ProcessCommand> command() {
        ProcessCommand bare =
            TRY(build_codex_command(workspace_, "linux_native", 60, own_environment()));
        return sandboxed_codex_command(std::move(bare), {run_root_, temp_.app_data()});
    }

    // The probe's lines, after one run of the stand-in CLI.
    std::string probe(const std::string& lines) {
        test::write_text_file(config_ / "probe", lines);
        auto built = command();
        EXPECT_TRUE(built.has_value()) << built.error();
        if (!built) {
            return {};
        }
        const auto outcome = wait_codex_with_budget(std::move(*built), "prompt", 60s);
        EXPECT_TRUE(outcome.has_value()) << outcome.error();
        EXPECT_TRUE(outcome && outcome->succeeded) << (outcome ? outcome->stderr_capture.tail : "");
        return test::read_text_file(config_ / "probe.out");
    }

    test::TempAppDir temp_;
    fs::path fakes_ = test::FakeAgentClis::program_dir().parent_path() / "codex_probe";
    fs::path config_ = temp_.root() / "codex-home";
    fs::path run_root_ = temp_.app_data() / "workstack-arena-codex-runs-v1";
    fs::path workspace_ = run_root_ / "wsa-1" / "workspace";
};

TEST_F(CodexSandbox, TheAgentReachesTheNetworkAndItsFoldersButNothingOfTheHostsOwn) {
    auto listener = listen_on_loopback();
    ASSERT_TRUE(listener);
    std::atomic<bool> serving{true};
    std::thread server([&] {
        while (serving) {
            auto peer = accept_peer(*listener, 100ms);
            if (peer && *peer) {
                (void)send_until((*peer)->fd, "pong\n", std::chrono::steady_clock::now() + 5s);
            }
        }
    });
    const fs::path socket = temp_.root() / "tmux-0" / "default";
    fs::create_directories(socket.parent_path());
    const HostSocket multiplexer(socket);
    // One more in the host's /tmp itself, where a multiplexer puts it.
    const fs::path tmp_socket =
        fs::path("/tmp") / ("kelvanor-agent-probe-" + std::to_string(::getpid()) + ".sock");
    const HostSocket tmp_multiplexer(tmp_socket);
    ASSERT_TRUE(multiplexer.bound() && tmp_multiplexer.bound());
    const std::string runtime = "/run/user/" + std::to_string(::getuid());

    const std::string lines = "port " + std::to_string(listener->port) + "\nfile " +
                              (temp_.app_data() / "hidden-suite.json").string() + "\nfile " +
                              temp_.app_data().string() + "\nfile " + run_root_.string() +
                              "\nsocket " + socket.string() + "\nsocket " + tmp_socket.string() +
                              "\nfile " + runtime + "\nfile /run\nfile /etc/passwd\nfile /home\n";
    const std::string seen = probe(lines);
    serving = false;
    server.join();

    const std::string expected =
        "port " + std::to_string(listener->port) + " answered\nfile " +
        (temp_.app_data() / "hidden-suite.json").string() + " hidden\nfile " +
        temp_.app_data().string() + " hidden\nfile " + run_root_.string() + " hidden\nsocket " +
        socket.string() + " hidden\nsocket " + tmp_socket.string() + " hidden\nfile " + runtime +
        " hidden\nfile /run hidden\nfile /etc/passwd hidden\nfile /home hidden\n"
        "contract read\nworkspace written\n";
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(test::read_text_file(workspace_ / "agent-note.txt"), "written by the agent");
}

// The control of the probe itself: the same lines run outside any sandbox
// (bubblewrap not found) see every one of the host's own places.
TEST_F(CodexSandbox, WithoutBubblewrapTheRunIsTheBareCommandAndSeesTheHost) {
    ProcessCommand bare =
        build_codex_command(workspace_, "linux_native", 60, own_environment()).value();
    const ProcessCommand expected = bare;
    auto kept = sandboxed_codex_command(std::move(bare), {run_root_}, "/nonexistent");
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(kept->program, expected.program);
    EXPECT_EQ(kept->args, expected.args);
    EXPECT_EQ(kept->cwd, expected.cwd);
    EXPECT_EQ(kept->env_set, expected.env_set);

    const fs::path socket = temp_.root() / "host.sock";
    const HostSocket multiplexer(socket);
    ASSERT_TRUE(multiplexer.bound());
    test::write_text_file(config_ / "probe", "file " +
                                                 (temp_.app_data() / "hidden-suite.json").string() +
                                                 "\nsocket " + socket.string() + "\n");
    const auto outcome = wait_codex_with_budget(std::move(*kept), "prompt", 60s);
    ASSERT_TRUE(outcome && outcome->succeeded);
    EXPECT_EQ(test::read_text_file(config_ / "probe.out"),
              "file " + (temp_.app_data() / "hidden-suite.json").string() + " seen\nsocket " +
                  socket.string() + " seen\ncontract read\nworkspace written\n");
}

// A configuration folder or an installation that would show the program's
// data, whole or in part, is refused before anything starts; the folder
// beside it, the control, is taken.
TEST_F(CodexSandbox, AFolderThatWouldShowTheProgramsDataIsRefused) {
    const char* kConfig = "Le dossier de configuration de Codex CLI touche les donnees du "
                          "programme. Place CODEX_HOME hors de ce dossier puis relance.";
    const char* kProgram = "Codex CLI est installe dans un dossier qui contient les donnees du "
                           "programme. Installe-le ailleurs puis relance.";
    const fs::path installed = temp_.root() / "bin";
    fs::create_directories(installed);
    fs::copy_file(fakes_ / "codex", installed / "codex");
    struct Case {
        const char* name;
        fs::path codex_home;
        fs::path search;
        const char* refusal; // nullptr: taken
    };
    const Case cases[] = {
        {"config beside the data", config_, fakes_, nullptr},
        {"config is the data folder", temp_.app_data(), fakes_, kConfig},
        {"config inside the data folder", run_root_, fakes_, kConfig},
        {"config holds the data folder", temp_.root(), fakes_, kConfig},
        {"config is the host's /tmp", "/tmp", fakes_, kConfig},
        {"installed beside the data", config_, installed, nullptr},
        {"installed inside the data folder", config_, temp_.app_data(), kProgram},
        {"installed in a folder holding the data", config_, temp_.root(), kProgram},
    };
    fs::copy_file(fakes_ / "codex", temp_.app_data() / "codex");
    fs::copy_file(fakes_ / "codex", temp_.root() / "codex");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("CODEX_HOME", c.codex_home.c_str(), 1);
        ::setenv("PATH", (c.search.string() + ":/usr/bin:/bin").c_str(), 1);
        const auto built = command();
        if (c.refusal) {
            ASSERT_FALSE(built.has_value());
            EXPECT_EQ(built.error(), c.refusal);
        } else {
            ASSERT_TRUE(built.has_value()) << built.error();
            EXPECT_NE(built->program, "codex");
        }
    }
}

} // namespace
} // namespace kelvanor
