#pragma once
// The install-safety preflight: before a pull, whether the runtime answers,
// whether it already lists the model, and how much room the disk holding its
// model store has. It only reads: it never creates the store and never puts
// the store's path into its answer.
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "ollama/ollama_cli.hpp"
#include "platform/probe_env.hpp"
#include "platform/process.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

struct InstallPreflightResult {
    std::string model;
    std::string runtime; // "ollama" or "ollama-wsl"
    bool runtime_ready = false;
    bool model_already_installed = false;
    std::optional<double> storage_free_gb;
    std::string storage_scope;
    std::string storage_source;
    std::uint64_t checked_at_ms = 0;
};
// With `schema` and `storage_path_exposed` (always false).
ordered_json to_ordered(const InstallPreflightResult& result);

// What the preflight asks of the machine, so tests can stand in for it.
struct PreflightProbes {
    // The Ollama tool's trimmed answer to one argument in a runtime, or nothing.
    std::function<std::optional<std::string>(OllamaRuntime runtime, std::string_view argument)>
        ollama_query;
    std::function<std::optional<std::string>(std::string_view name)> getenv;
    std::function<std::optional<std::filesystem::path>()> current_dir;
    // Mount points in the system's order.
    std::function<std::vector<std::string>()> mount_points;
    std::function<std::optional<std::uint64_t>(const std::string& mount_point)> available_bytes;
    // Free bytes of the system volume, the fallback when no mount holds the store.
    std::function<std::optional<std::uint64_t>()> system_free_bytes;
    // Runs the storage script where the WSL runtime lives.
    std::function<Result<ProcessOutput>(std::string_view script)> run_storage_script;

    static PreflightProbes from_system(const ProbeEnv& env);
};

// The storage script the WSL runtime runs; its output is read by
// `read_storage_script_output`.
extern const std::string_view kWslStorageScript;

struct StorageReading {
    std::string scope = "unknown_model_store";
    std::optional<double> free_gb;
};
StorageReading read_storage_script_output(std::string_view output);

// GiB (2^30 bytes) to one decimal, halves away from zero.
double gib_one_decimal(std::uint64_t bytes);

// `model` must already be validated.
InstallPreflightResult run_install_preflight(const PreflightProbes& probes,
                                             const std::string& model, OllamaRuntime runtime);

// For callers that hold a model text: validates it, chooses the runtime and
// answers the record as a JSON value.
Result<ordered_json> install_preflight_value(const PreflightProbes& probes, std::string_view model,
                                             std::optional<std::string_view> runtime);

} // namespace kelvanor
