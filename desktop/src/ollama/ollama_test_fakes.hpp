#pragma once
// Test helpers: a fake Ollama tool first on PATH, and a recorder of the
// events a command sends to the page.
#include "core/json_reader.hpp"
#include "platform/app_handle.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace kelvanor::test {

class FakeOllamaPath {
  public:
    FakeOllamaPath() {
        const char* source = std::getenv("KELVANOR_SOURCE_DIR");
        const std::filesystem::path script = std::filesystem::path(source ? source : ".") /
                                             "desktop/tests/fixtures/ollama/fake_ollama.sh";
        dir_ = std::filesystem::temp_directory_path() /
               ("kelvanor-fake-ollama-" + std::to_string(::getpid()) + "-" +
                std::to_string(counter()++));
        std::filesystem::create_directories(dir_ / "bin");
        std::filesystem::copy_file(script, dir_ / "bin" / "ollama");
        std::filesystem::permissions(dir_ / "bin" / "ollama", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        ::setenv("PATH", ((dir_ / "bin").string() + ":" + saved_path_).c_str(), 1);
        ::setenv("FAKE_OLLAMA_LOG", log().c_str(), 1);
        ::setenv("FAKE_OLLAMA_PIDS", pids().c_str(), 1);
    }
    ~FakeOllamaPath() {
        // Stray sleepers started by the fake are ended here.
        std::ifstream in(pids());
        for (int pid; in >> pid;)
            if (pid > 1)
                ::kill(pid, SIGKILL);
        ::setenv("PATH", saved_path_.c_str(), 1);
        ::unsetenv("FAKE_OLLAMA_LOG");
        ::unsetenv("FAKE_OLLAMA_PIDS");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    FakeOllamaPath(const FakeOllamaPath&) = delete;
    FakeOllamaPath& operator=(const FakeOllamaPath&) = delete;

    std::filesystem::path bin() const { return dir_ / "bin"; }
    std::filesystem::path log() const { return dir_ / "calls.log"; }
    std::filesystem::path pids() const { return dir_ / "pids"; }
    bool tool_was_called() const { return std::filesystem::exists(log()); }
    std::vector<int> started_pids() const {
        std::vector<int> out;
        std::ifstream in(pids());
        for (int pid; in >> pid;)
            out.push_back(pid);
        return out;
    }

  private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path dir_;
    std::string saved_path_;
};

class EventRecorder {
  public:
    EventEmitter emitter() {
        return [this](std::string_view name, const json& payload) {
            std::lock_guard lock(mutex_);
            EXPECT_EQ(name, "ollama-install-progress");
            events_.push_back(payload);
        };
    }
    std::vector<json> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool saw(std::string_view stream, std::string_view message) const {
        std::lock_guard lock(mutex_);
        for (const auto& e : events_)
            if (e.at("stream") == stream && e.at("message") == message)
                return true;
        return false;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<json> events_;
};

} // namespace kelvanor::test
