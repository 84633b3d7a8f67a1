/*
 * Lets a test run the chat code against a scripted `ollama` program and a fake HTTP server. The
 * tool object changes the environment of the whole process while it lives, and chat_env_for then
 * builds an environment that points at both fakes. Create the tool first and keep it alive until
 * the exchange has ended, since its destructor deletes the program.
 */
#pragma once
// Test helpers of the chat and benchmark tests: the fake Ollama tool first on
// PATH (tests/fixtures/ollama_chat/fake_ollama.sh) and an exchange
// environment aimed at the fake server.
#include "fakes/fake_ollama_server.hpp"
#include "ollama/ollama_chat_exchange.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace kelvanor::test {

class FakeOllamaTool {
  public:
    FakeOllamaTool() {
        const char* source = std::getenv("KELVANOR_SOURCE_DIR");
        const std::filesystem::path script = std::filesystem::path(source ? source : ".") /
                                             "desktop/tests/fixtures/ollama_chat/fake_ollama.sh";
        // The process id separates test programs running at the same time, and the counter
        // separates the instances within one of them.
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("kelvanor-chat-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(dir_ / "bin");
        std::filesystem::copy_file(script, dir_ / "bin" / "ollama");
        std::filesystem::permissions(dir_ / "bin" / "ollama", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        // Must be stored before search_path() is called, which appends it after the fake's
        // directory.
        saved_path_ = path ? path : "/usr/bin:/bin";
        ::setenv("PATH", search_path().c_str(), 1);
        set("FAKE_OLLAMA_PROMPT_FILE", (dir_ / "prompt").string());
    }
    ~FakeOllamaTool() {
        for (const auto& name : names_)
            ::unsetenv(name.c_str());
        ::setenv("PATH", saved_path_.c_str(), 1);
        // The error code overload keeps a failed removal from throwing out of the destructor,
        // which would end the process.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // A copy would remove the directory and reset the environment a second time.
    FakeOllamaTool(const FakeOllamaTool&) = delete;
    FakeOllamaTool& operator=(const FakeOllamaTool&) = delete;

    std::string search_path() const { return (dir_ / "bin").string() + ":" + saved_path_; }

    void set(const std::string& name, const std::string& value) {
        ::setenv(name.c_str(), value.c_str(), 1);
        names_.insert(name);
    }

    // What the tool received as its prompt argument, byte for byte, or
    // nothing when it never ran.
    std::optional<std::string> prompt_seen() const {
        std::ifstream in(dir_ / "prompt", std::ios::binary);
        if (!in)
            return std::nullopt;
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Empty when the argument count file does not exist.
    std::string argc_seen() const {
        std::ifstream in(dir_ / "prompt.argc", std::ios::binary);
        std::string argc;
        in >> argc;
        return argc;
    }

  private:
    std::filesystem::path dir_;
    std::string saved_path_;
    std::set<std::string> names_;
};

inline OllamaChatEnv chat_env_for(const FakeOllamaServer& server, const FakeOllamaTool& tool) {
    OllamaChatEnv env = OllamaChatEnv::from_process();
    env.base_url = server.base_url();
    // Both the native and the WSL path are aimed at the same fake server.
    env.wsl.base_url = server.base_url();
    env.probe.search_path = tool.search_path();
    return env;
}

} // namespace kelvanor::test
