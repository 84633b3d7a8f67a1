#pragma once
// The stand-in Hermes Agent program (fixtures/agents/hermes) with its canned
// answers: the fixture's "ready" folder, under the files one case writes over
// it, in a temporary folder that also holds the log of every argument vector
// the program received.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kelvanor::test {

class FakeHermes {
  public:
    // `answers`: file name ("acp.out", "version.code", ...) to content.
    explicit FakeHermes(const std::map<std::string, std::string>& answers = {});
    ~FakeHermes();
    FakeHermes(const FakeHermes&) = delete;
    FakeHermes& operator=(const FakeHermes&) = delete;

    // The folder that holds the program "hermes", to put on PATH.
    static std::filesystem::path program_dir();
    // HERMES_FAKE_ANSWERS and HERMES_FAKE_LOG for the program's environment.
    std::map<std::string, std::string> environment() const;
    // One line per call: "native: <arguments>" (or the place the caller set
    // in HERMES_FAKE_PLACE).
    std::vector<std::string> calls() const;

  private:
    std::filesystem::path root_;
};

} // namespace kelvanor::test
