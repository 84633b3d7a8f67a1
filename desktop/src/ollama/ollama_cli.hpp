#pragma once
// The Ollama command-line tool: which program runs for each runtime, short
// queries of it, the model-name check every command applies first, and the
// models its "list" command prints.
#include "core/json_decode.hpp"
#include "core/result.hpp"
#include "platform/probe_env.hpp"
#include "platform/process.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kOllamaRuntimeLabel = "ollama";
inline constexpr std::string_view kOllamaWslRuntimeLabel = "ollama-wsl";

// One model as a runtime lists it.
struct InstalledModel {
    std::string model_name;               // without the tag
    std::optional<std::string> model_tag; // after the first colon, possibly empty
    std::optional<double> size_gb;        // as the runtime prints it
    std::string runtime;                  // "ollama" or "ollama-wsl" when listed
    std::optional<std::string> quantization;

    bool operator==(const InstalledModel&) const = default;

    // An object (keys `model_name`/`name`, `model_tag`/`tag`, `size_gb`,
    // `runtime`/`source`, `quantization`; unknown keys ignored; one field under
    // two keys refused) or an array of exactly five values in field order.
    static Result<InstalledModel> from_value(const json& value);
};

// The five keys in field order, absent values as null.
nlohmann::ordered_json installed_model_to_json(const InstalledModel& model);

// Where the Ollama tool runs: on this system, or inside WSL.
enum class OllamaRuntime { native, wsl };

// WSL when `runtime` (trimmed, ASCII case ignored) is "wsl", "ubuntu",
// "wsl-ubuntu" or "ollama-wsl"; native for anything else or nothing.
OllamaRuntime requested_ollama_runtime(std::optional<std::string_view> runtime);
std::string_view runtime_label(OllamaRuntime runtime);

// The program for a runtime, to which callers append the tool's arguments:
// The tool through the script runner for WSL, else "ollama" as found on the
// search path.
ProcessCommand ollama_command(OllamaRuntime runtime);
// The tool with one subcommand on one model, e.g. ("pull", "llama3:8b"): the
// model is its own argument, never part of a shell line.
ProcessCommand ollama_model_command(OllamaRuntime runtime, std::string_view verb,
                                    const std::string& model);

// Runs the tool with one argument under the probe time limit; the trimmed
// standard output, or nothing on any failure or an empty answer.
std::optional<std::string> run_ollama_command(const ProbeEnv& env, OllamaRuntime runtime,
                                              std::string_view argument);

// The trimmed name, or "Modèle Ollama requis.", "Nom de modèle trop long."
// (over 180 bytes), "Nom de modèle Ollama invalide." (a character outside
// ASCII letters, digits and "-._/:", or a leading "-" that a program could
// read as an option).
Result<std::string> validate_ollama_model_name(std::string_view name);

// One line of the list output; nothing for a line without tokens.
std::optional<InstalledModel> parse_ollama_list_line(std::string_view line,
                                                     std::string_view runtime);

// Every line after the first (the column header), in order; unreadable lines
// are skipped. Never fails.
std::vector<InstalledModel> collect_ollama_list(std::string_view runtime, std::string_view text);

// Tag-aware: "llama3" matches any tag of llama3, "llama3:latest" only that tag.
bool installed_model_matches(const InstalledModel& model, std::string_view requested);

// What the chosen runtime says of the model now: listed, not listed (an
// invalid name included), or no list at all, as when Ollama's program is
// there but its server does not answer.
enum class ModelPresence { listed, not_listed, runtime_silent };
ModelPresence model_presence_in_runtime(const ProbeEnv& env, std::string_view model,
                                        std::optional<std::string_view> runtime);

// Whether the chosen runtime lists the model now; false on any failure.
bool model_installed_in_runtime(const ProbeEnv& env, std::string_view model,
                                std::optional<std::string_view> runtime);

} // namespace kelvanor
