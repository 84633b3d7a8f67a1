/*
 * Gives each object a temporary folder of its own, names a log in it through the environment
 * handed to the programs, and reads that log back line by line. The folder is deleted with the
 * object, so calls() has to be read while the object lives.
 */
#include "fakes/fake_agent_clis.hpp"

#include <fstream>
#include <stdexcept>

#include <stdlib.h>

namespace kelvanor::test {

FakeAgentClis::FakeAgentClis() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvanor-agent-clis-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
}

FakeAgentClis::~FakeAgentClis() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

std::filesystem::path FakeAgentClis::program_dir() {
    return std::filesystem::path(KELVANOR_TESTS_DIR) / "fakes" / "agent_clis";
}

std::filesystem::path FakeAgentClis::fixture(const std::string& name) {
    return std::filesystem::path(KELVANOR_TESTS_DIR) / "fixtures" / "agents" / name;
}

std::map<std::string, std::string>
FakeAgentClis::environment(const std::map<std::string, std::string>& modes) const {
    std::map<std::string, std::string> env{{"FAKE_AGENT_CLI_LOG", (root_ / "calls.log").string()}};
    for (const auto& [program, mode] : modes) {
        // The program name becomes upper case with dashes as underscores, since a dash can't stand
        // in a shell variable name: "hermes-agent" gives FAKE_AGENT_CLI_HERMES_AGENT_MODE.
        std::string key = "FAKE_AGENT_CLI_";
        for (char c : program) {
            key += c == '-' ? '_' : static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        env[key + "_MODE"] = mode;
    }
    return env;
}

std::vector<std::string> FakeAgentClis::calls() const {
    std::vector<std::string> lines;
    // If no program has written the log yet, the stream fails to open and the result is an empty
    // list.
    std::ifstream in(root_ / "calls.log");
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace kelvanor::test
