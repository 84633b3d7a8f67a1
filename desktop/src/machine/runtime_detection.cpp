#include "machine/runtime_detection.hpp"

#include "platform/process.hpp"

namespace kelvanor {
namespace {

json optional_text(const std::optional<std::string>& v) {
    return v ? json(*v) : json(nullptr);
}

std::string ollama_install_command() {
    return "wsl.exe sh -lc \"curl -fsSL " + std::string(kOllamaLinuxInstallScript) + " | sh\"";
}

} // namespace

RuntimeDetection runtime_detection_from_answers(const RuntimeAnswers& a) {
    RuntimeDetection detection;
    const bool ollama_installed =
        a.ollama_found || a.ollama_version.has_value() || a.ollama_list.has_value();
    if (a.ollama_list)
        detection.native_models = collect_ollama_list(kOllamaRuntimeLabel, *a.ollama_list);

    // WSL exists only on Windows: it is reported as not applicable, never
    // probed, and the Ollama runtime inside it as absent. The state keeps the
    // page's own words: "windows_native" means a native Ollama runtime. The
    // copyable command texts stay, as the page's setup guide shows them.
    const std::string state = ollama_installed ? "windows_native" : "wsl_missing";

    detection.runtimes = json::object();
    // The list is read from Ollama's server, so an installed program whose
    // list fails has its server stopped: it is installed, not running.
    detection.runtimes["ollama"] = {
        {"installed", ollama_installed},
        {"running", ollama_installed ? json(a.ollama_list.has_value()) : json(nullptr)},
        {"version", optional_text(a.ollama_version)},
        {"source", "ollama-cli"}};
    detection.runtimes["ollama_wsl"] = {
        {"installed", false}, {"version", nullptr}, {"source", "ollama-wsl"}};
    detection.runtimes["llama_cpp"] = {{"installed", a.llama_cpp_version.has_value()},
                                       {"version", optional_text(a.llama_cpp_version)}};
    detection.runtimes["docker"] = {{"installed", a.docker_version.has_value()},
                                    {"version", optional_text(a.docker_version)}};
    detection.runtimes["wsl"] = {
        {"applicable", false},
        {"installed", false},
        {"version", nullptr},
        {"state", state},
        {"source", "wsl.exe"},
        {"default_distribution", nullptr},
        {"distributions", json::array()},
        {"ollama_ready", false},
        {"gpu_bridge", "unknown"},
        {"gpu_bridge_source", ""},
        {"install_command", "wsl.exe --install"},
        {"ollama_install_command", ollama_install_command()},
        {"ollama_test_command", "wsl.exe ollama run qwen3:0.6b"},
    };
    return detection;
}

RuntimeDetection collect_runtimes(const ProbeEnv& env) {
    RuntimeAnswers answers;
    answers.ollama_found = find_program("ollama", env.search_path).has_value();
    answers.ollama_version = run_ollama_command(env, OllamaRuntime::native, "--version");
    answers.ollama_list = run_ollama_command(env, OllamaRuntime::native, "list");
    answers.docker_version = run_probe_command(env, "docker", {"--version"});
    answers.llama_cpp_version = run_probe_command(env, "llama-cli", {"--version"});
    if (!answers.llama_cpp_version)
        answers.llama_cpp_version = run_probe_command(env, "llama", {"--version"});
    return runtime_detection_from_answers(answers);
}

} // namespace kelvanor
