#pragma once
// Which local AI runtimes the machine has: Ollama (with its installed
// models), Docker, llama.cpp, and WSL, which does not apply on Linux.
#include "core/json_reader.hpp"
#include "ollama/ollama_cli.hpp"
#include "platform/probe_env.hpp"

#include <vector>

namespace kelvanor {

inline constexpr std::string_view kOllamaLinuxInstallScript = "https://ollama.com/install.sh";

struct RuntimeDetection {
    json runtimes; // ollama, ollama_wsl, llama_cpp, docker, wsl
    std::vector<InstalledModel> native_models;
    std::vector<InstalledModel> wsl_models;
};

// What the runtime tools answered, before it is shaped into the object.
struct RuntimeAnswers {
    // The `ollama` program is on the search path: installed, whatever its
    // server answers.
    bool ollama_found = false;
    std::optional<std::string> ollama_version;
    std::optional<std::string> ollama_list;
    std::optional<std::string> llama_cpp_version;
    std::optional<std::string> docker_version;
};

RuntimeDetection runtime_detection_from_answers(const RuntimeAnswers& answers);

// Runs the tools one at a time (at most five runs, each under the probe limit).
RuntimeDetection collect_runtimes(const ProbeEnv& env);

} // namespace kelvanor
