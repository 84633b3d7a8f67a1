/*
 * Writes one case's answers into a temporary folder and tells the program, through two environment
 * variables, where to look for answers and where to log its calls. The folder is removed with the
 * object, so the program has to run and calls() be read before then.
 */
#include "fakes/fake_hermes.hpp"

#include "support/temp_app_dir.hpp"

#include <sstream>
#include <stdexcept>

#include <stdlib.h>

namespace kelvanor::test {

FakeHermes::FakeHermes(const std::map<std::string, std::string>& answers) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvanor-hermes-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
    // Made even when no answers are given, since environment() names this folder in any case.
    std::filesystem::create_directories(root_ / "answers");
    for (const auto& [name, content] : answers) {
        write_text_file(root_ / "answers" / name, content);
    }
}

FakeHermes::~FakeHermes() {
    // With an error_code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

std::filesystem::path FakeHermes::program_dir() {
    return std::filesystem::path(KELVANOR_TESTS_DIR) / "fixtures" / "agents";
}

std::map<std::string, std::string> FakeHermes::environment() const {
    return {{"HERMES_FAKE_ANSWERS",
             (root_ / "answers").string() + ":" + (program_dir() / "ready").string()},
            {"HERMES_FAKE_LOG", (root_ / "calls.log").string()}};
}

std::vector<std::string> FakeHermes::calls() const {
    std::istringstream text(read_text_file(root_ / "calls.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace kelvanor::test
