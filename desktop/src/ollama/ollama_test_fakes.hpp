#pragma once
// Test helpers: a fake Ollama tool first on PATH, and a recorder of the
// events a command sends to the page.
#include "core/json_reader.hpp"
#include "platform/app_handle.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kelvanor::test {

class FakeOllamaPath {
  public:
    // The general fake by default, or one of the fault fakes of tests/fakes
    // ("ollama_flood.sh", "ollama_fork_exit.sh").
    explicit FakeOllamaPath(std::string_view fault_fake = {}) {
        const char* source = std::getenv("KELVANOR_SOURCE_DIR");
        const std::filesystem::path tests =
            std::filesystem::path(source ? source : ".") / "desktop/tests";
        const std::filesystem::path script = fault_fake.empty()
                                                 ? tests / "fixtures/ollama/fake_ollama.sh"
                                                 : tests / "fakes" / fault_fake;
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
        ::setenv("FAKE_OLLAMA_GROUPS", groups().c_str(), 1);
    }
    ~FakeOllamaPath() {
        // Stray sleepers started by the fake are ended here.
        for (int pid : started_pids())
            if (pid > 1)
                ::kill(pid, SIGKILL);
        ::setenv("PATH", saved_path_.c_str(), 1);
        ::unsetenv("FAKE_OLLAMA_LOG");
        ::unsetenv("FAKE_OLLAMA_PIDS");
        ::unsetenv("FAKE_OLLAMA_GROUPS");
        ::unsetenv("FAKE_OLLAMA_SERVER_DOWN");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    FakeOllamaPath(const FakeOllamaPath&) = delete;
    FakeOllamaPath& operator=(const FakeOllamaPath&) = delete;

    std::filesystem::path bin() const { return dir_ / "bin"; }
    // From now on the tool answers as while its server is not running.
    void stop_server() const { ::setenv("FAKE_OLLAMA_SERVER_DOWN", "1", 1); }
    std::filesystem::path log() const { return dir_ / "calls.log"; }
    std::filesystem::path pids() const { return dir_ / "pids"; }
    std::filesystem::path groups() const { return dir_ / "groups"; }
    bool tool_was_called() const { return std::filesystem::exists(log()); }
    std::vector<int> started_pids() const { return ids_in(pids()); }
    // The process groups the fake ran as (its own pid, as group leader).
    std::vector<int> started_groups() const { return ids_in(groups()); }

    // Processes still running in a group the fake ran as, once a kill sent
    // to the group has had up to five seconds to land: a busy machine may
    // deliver SIGKILL to the group's members some moments after it was sent.
    std::vector<int> group_survivors() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::vector<int> out = running_in_groups();
        while (!out.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            out = running_in_groups();
        }
        return out;
    }

  private:
    // From the process table. A zombie no longer runs: it only waits for its
    // new parent.
    std::vector<int> running_in_groups() const {
        std::vector<int> out;
        const std::vector<int> wanted = started_groups();
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line))
                continue;
            // Fields after the command name in brackets: state, ppid, pgrp.
            std::istringstream rest(line.substr(line.rfind(')') + 1));
            std::string state;
            int ppid = 0;
            int pgrp = 0;
            rest >> state >> ppid >> pgrp;
            if (state != "Z" && std::find(wanted.begin(), wanted.end(), pgrp) != wanted.end())
                out.push_back(std::stoi(name));
        }
        return out;
    }

    static std::vector<int> ids_in(const std::filesystem::path& file) {
        std::vector<int> out;
        std::ifstream in(file);
        for (int id; in >> id;)
            out.push_back(id);
        return out;
    }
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
        return [this](std::string_view name, std::string payload) {
            std::lock_guard lock(mutex_);
            EXPECT_EQ(name, "ollama-install-progress");
            events_.push_back(json::parse(payload));
            texts_.push_back(std::move(payload));
        };
    }
    std::vector<json> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // The events' texts exactly as they were sent.
    std::vector<std::string> texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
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
    std::vector<std::string> texts_;
};

} // namespace kelvanor::test
