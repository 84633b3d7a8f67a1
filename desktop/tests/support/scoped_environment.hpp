#pragma once
// Test helper: sets process environment variables (a stand-in program's
// folder first on PATH, its log and answer settings) and restores every one
// of them, in reverse order, when the scope ends.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvanor::test {

class ScopedEnvironment {
  public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const std::string& key, const std::string& value) {
        const char* old = std::getenv(key.c_str());
        saved_.emplace_back(key, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(key.c_str(), value.c_str(), 1);
    }
    // `folder` before the current PATH.
    void prepend_path(const std::string& folder) {
        const char* path = std::getenv("PATH");
        set("PATH", folder + ":" + (path ? path : ""));
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace kelvanor::test
