#pragma once
// The stand-in agent CLIs (fakes/agent_clis: codex, claude, hermes-agent,
// kimi), which answer "--version" as the real programs do, and the log of
// every argument list they received.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kelvanor::test {

class FakeAgentClis {
  public:
    FakeAgentClis();
    ~FakeAgentClis();
    FakeAgentClis(const FakeAgentClis&) = delete;
    FakeAgentClis& operator=(const FakeAgentClis&) = delete;

    // The folder that holds the programs, to put first on PATH.
    static std::filesystem::path program_dir();
    // A document of fixtures/agents that the page's tests read and a backend
    // test rebuilds, so both halves agree on it.
    static std::filesystem::path fixture(const std::string& name);
    // FAKE_AGENT_CLI_LOG and, per program, the fault to act ("fail", "sleep",
    // "slow", "grandchild"), for the programs' environment.
    std::map<std::string, std::string>
    environment(const std::map<std::string, std::string>& modes = {}) const;
    // One line per call: "<name> <arguments>".
    std::vector<std::string> calls() const;

  private:
    std::filesystem::path root_;
};

} // namespace kelvanor::test
