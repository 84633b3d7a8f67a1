/*
 * Finds out whether an Ollama runtime answers, whether it lists a model and how much room the
 * volume of its model store has, going through the PreflightProbes callbacks for what it asks of
 * the machine. The runtime is queried first, then one of two storage measures runs: the native one
 * goes from store path to mount to free bytes, the WSL one runs a shell script and parses its
 * key=value lines. A probe without an answer does not end the preflight; it shows in the labels or
 * as an empty free space.
 */
#include "ollama/install_preflight.hpp"

#include "core/clock.hpp"
#include "core/console_text.hpp"
#include "core/plain_text.hpp"
#include "ollama/ollama_cli.hpp"
#include "ollama/terminal_text.hpp"
#include "platform/linux/mount_points.hpp"
#include "platform/linux/system_facts.hpp"
#include "platform/settings.hpp"
#include "platform/wsl_runner.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kelvanor {

const std::string_view kWslStorageScript =
    "if [ -n \"${OLLAMA_MODELS:-}\" ]; then scope=custom; target=\"$OLLAMA_MODELS\"; else "
    "scope=default; target=\"$HOME/.ollama/models\"; fi\n"
    "probe=\"$target\"\n"
    "while [ ! -e \"$probe\" ] && [ \"$probe\" != \"/\" ]; do probe=\"$(dirname \"$probe\")\"; "
    "done\n"
    "free_kib=\"$(df -Pk \"$probe\" 2>/dev/null | awk 'NR==2 {print $4}')\"\n"
    "printf 'scope=%s\\nfree_kib=%s\\n' \"$scope\" \"$free_kib\"";

namespace {

constexpr std::chrono::seconds kStorageScriptLimit{12};

// from_chars accepts no sign for an unsigned value, so one leading plus is removed by hand:
// "+1048576" reads as 1048576, while "-5" and an empty text give nothing.
std::optional<std::uint64_t> parse_kib(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The second test refuses trailing characters, such as "12K"; the first catches values above
    // 64 bits.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Saturates instead of wrapping: 2^54 KiB times 1024 would wrap to 0 and report a huge disk as
// full.
std::uint64_t kib_to_bytes(std::uint64_t kib) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    return kib > max / 1024 ? max : kib * 1024;
}

struct NativeStore {
    std::string path;
    bool custom = false;
};

std::optional<NativeStore> native_store(const PreflightProbes& probes) {
    NativeStore store;
    // A blank OLLAMA_MODELS counts as unset and falls through to HOME.
    if (auto custom = probes.getenv("OLLAMA_MODELS");
        custom && !trim_white_space(*custom).empty()) {
        store.path = std::string(trim_white_space(*custom));
        store.custom = true;
    } else if (auto home = probes.getenv("HOME")) {
        store.path = *home + "/.ollama/models";
    } else {
        return std::nullopt;
    }
    // front() needs a non-empty path, and both branches give one: the custom value is not blank
    // and the home path has a fixed ending.
    if (store.path.front() != '/') {
        auto cwd = probes.current_dir();
        if (!cwd)
            return std::nullopt;
        // Mount points are absolute, so "models" started from /work has to become /work/models
        // before it is matched.
        store.path = cwd->string() + "/" + store.path;
    }
    return store;
}

void measure_native_storage(const PreflightProbes& probes, InstallPreflightResult& result) {
    if (auto store = native_store(probes)) {
        const auto mounts = probes.mount_points();
        if (auto index = mount_holding(mounts, store->path)) {
            const auto available = probes.available_bytes(mounts[*index]);
            result.storage_free_gb =
                available ? std::optional<double>(gib_one_decimal(*available)) : std::nullopt;
            result.storage_scope = store->custom ? "custom_model_store" : "default_model_store";
            result.storage_source = "native_model_store_volume";
            // Returns even if the free bytes could not be read: the space then stays empty, and
            // the system volume's figure is not passed off as the store's.
            return;
        }
    }
    // Reached without a store path or a mount holding it. This figure is rounded to whole GiB, so
    // 42.33 becomes 42, unlike the one decimal above.
    const auto free_bytes = probes.system_free_bytes();
    result.storage_free_gb =
        free_bytes ? std::optional<double>(std::round(static_cast<double>(*free_bytes) /
                                                      static_cast<double>(1ULL << 30)))
                   : std::nullopt;
    result.storage_scope = "system_volume_fallback";
    result.storage_source = "system_volume_fallback";
}

void measure_wsl_storage(const PreflightProbes& probes, InstallPreflightResult& result) {
    // Set before the script runs, so each early return below leaves these labels in place.
    result.storage_scope = "unknown_model_store";
    result.storage_source = "wsl_storage_unavailable";
    auto run = probes.run_storage_script(kWslStorageScript);
    if (!run || run->timed_out || run->exit_code != 0)
        return;
    auto text = decode_process_output(run->stdout_bytes);
    if (!text)
        return;
    const StorageReading reading = read_storage_script_output(*text);
    result.storage_scope = reading.scope;
    result.storage_free_gb = reading.free_gb;
    // Names the source even when free_gb is empty, since the script did run and may still have
    // told the scope.
    result.storage_source = "wsl_df_model_store";
}

} // namespace

ordered_json to_ordered(const InstallPreflightResult& result) {
    // The keys are written in this order, and an unknown free space is written as null, so the key
    // itself is present either way.
    return ordered_json{{"schema", "kelvanor.install_safety_preflight.v1"},
                        {"model", result.model},
                        {"runtime", result.runtime},
                        {"runtime_ready", result.runtime_ready},
                        {"model_already_installed", result.model_already_installed},
                        {"storage_free_gb", result.storage_free_gb
                                                ? ordered_json(*result.storage_free_gb)
                                                : ordered_json(nullptr)},
                        {"storage_scope", result.storage_scope},
                        {"storage_source", result.storage_source},
                        {"storage_path_exposed", false},
                        {"checked_at_ms", result.checked_at_ms}};
}

StorageReading read_storage_script_output(std::string_view output) {
    StorageReading reading;
    std::optional<std::uint64_t> kib;
    bool kib_seen = false;
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        // A last line without a newline empties the rest and ends the loop.
        output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = trim_white_space(line);
        if (line.starts_with("scope=")) {
            const auto value = trim_white_space(line.substr(6));
            reading.scope = value == "default"  ? "default_model_store"
                            : value == "custom" ? "custom_model_store"
                                                : "unknown_model_store";
        } else if (line.starts_with("free_kib=")) {
            // The last such line wins, even when unreadable: 1048576 followed by -5 leaves no free
            // space at all.
            kib = parse_kib(trim_white_space(line.substr(9)));
            kib_seen = true;
        }
    }
    if (kib_seen && kib)
        reading.free_gb = gib_one_decimal(kib_to_bytes(*kib));
    return reading;
}

double gib_one_decimal(std::uint64_t bytes) {
    // Scaling by ten before rounding keeps one decimal: 1.25 GiB becomes 12.5, then 13, then 1.3.
    return std::round(static_cast<double>(bytes) / static_cast<double>(1ULL << 30) * 10.0) / 10.0;
}

InstallPreflightResult run_install_preflight(const PreflightProbes& probes,
                                             const std::string& model, OllamaRuntime runtime) {
    InstallPreflightResult result;
    result.model = model;
    result.runtime = std::string(runtime_label(runtime));
    // A list answer already proves that the runtime responds, so the version is asked only when
    // there is none.
    if (auto listed = probes.ollama_query(runtime, "list")) {
        result.runtime_ready = true;
        for (const auto& installed : collect_ollama_list(result.runtime, *listed)) {
            if (installed_model_matches(installed, model)) {
                result.model_already_installed = true;
                break;
            }
        }
    } else {
        result.runtime_ready = probes.ollama_query(runtime, "--version").has_value();
    }
    // Runs whatever the runtime answered, so free space is reported even when Ollama is silent.
    if (runtime == OllamaRuntime::wsl)
        measure_wsl_storage(probes, result);
    else
        measure_native_storage(probes, result);
    result.checked_at_ms = now_ms();
    return result;
}

Result<ordered_json> install_preflight_value(const PreflightProbes& probes, std::string_view model,
                                             std::optional<std::string_view> runtime) {
    // Fails before any probe is called; from here on the validated name is the one used.
    const std::string name = TRY(validate_ollama_model_name(model));
    return to_ordered(run_install_preflight(probes, name, requested_ollama_runtime(runtime)));
}

PreflightProbes PreflightProbes::from_system(const ProbeEnv& env) {
    PreflightProbes probes;
    // Captures env by value because the callback can outlive the reference passed in.
    probes.ollama_query = [env](OllamaRuntime runtime, std::string_view argument) {
        return run_ollama_command(env, runtime, argument);
    };
    probes.getenv = read_setting;
    probes.current_dir = []() -> std::optional<std::filesystem::path> {
        std::error_code ec;
        // The error_code overload reports a deleted working folder as no answer instead of
        // throwing.
        auto cwd = std::filesystem::current_path(ec);
        return ec ? std::nullopt : std::optional<std::filesystem::path>(cwd);
    };
    probes.mount_points = [env] { return read_mount_points(env); };
    probes.available_bytes = mount_available_bytes;
    probes.system_free_bytes = [env] { return root_free_bytes(env); };
    probes.run_storage_script = [](std::string_view script) {
        return run_wsl_script(script, {}, kStorageScriptLimit, "Préflight stockage Ollama WSL");
    };
    return probes;
}

} // namespace kelvanor
