#pragma once
// Does a ComfyUI server answer right now on a loopback port of this PC, and
// what does it say about itself? One read-only GET of "/system_stats" on
// 127.0.0.1, read under a cap, turned into a document that also says what was
// not done. A runtime that does not answer is a "not_detected" document, not
// an error; only the port, the client and the body read can fail the call.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kComfyRuntimeProbeSchema = "kelvanor.comfyui_runtime_probe.v1";
inline constexpr std::uint16_t kComfyDefaultPort = 8188;
inline constexpr std::size_t kComfyProbeBodyBytes = 128 * 1024;

inline constexpr std::string_view kComfyPortText =
    "Le port ComfyUI doit être compris entre 1 et 65535.";
inline constexpr std::string_view kComfyProbeTooLargeText =
    "Réponse ComfyUI refusée : taille supérieure à 128 Kio.";
inline constexpr std::string_view kComfyProbeReadText =
    "Lecture de la réponse ComfyUI interrompue.";
inline constexpr std::string_view kComfyProbeClientText =
    "Impossible de préparer la sonde ComfyUI locale.";

struct ImageRuntimeProbeRequest {
    std::optional<std::uint16_t> port; // absent or null: 8188

    static Result<ImageRuntimeProbeRequest> from_value(const json& value);
};

struct RuntimeProbeSystem {
    std::string comfyui_version;
    std::string os_family; // "windows", "linux", "macos", "other"
    std::optional<std::string> python_version;
    std::optional<std::string> pytorch_version;
    std::optional<bool> embedded_python;
};

struct RuntimeProbeDevice {
    std::string name;
    std::string device_type;
    std::optional<std::int64_t> index;
    std::optional<std::uint64_t> vram_total_bytes;
    std::optional<std::uint64_t> vram_free_bytes;
    std::optional<std::uint64_t> torch_vram_total_bytes;
    std::optional<std::uint64_t> torch_vram_free_bytes;
};

struct RuntimeProbeResponse {
    std::optional<long> http_status;
    std::uint64_t elapsed_ms = 0;
    std::uint64_t bytes_read = 0;
    bool content_type_json = false;
    std::optional<std::string> failure_class; // none when detected
};

struct ComfyuiRuntimeProbe {
    std::uint64_t observed_at_ms = 0;
    std::uint16_t port = kComfyDefaultPort;
    std::optional<RuntimeProbeSystem> runtime; // present exactly when detected
    std::vector<RuntimeProbeDevice> devices;
    RuntimeProbeResponse response;

    bool detected() const { return runtime.has_value(); }
};

struct RuntimeSummary {
    std::string comfyui_version;
    std::string device_name;
    std::string device_type;
};

// The first whitespace-delimited token of a string, without "/" or "\",
// cut to `max_chars` and made only of ASCII letters, digits, "+-._".
std::optional<std::string> probe_version_field(const json& value, std::size_t max_chars);
// A string without "/" or "\", controls dropped, cut to `max_chars`, trimmed;
// "" otherwise.
std::string probe_text_field(const json& value, std::size_t max_chars);
std::optional<RuntimeProbeDevice> parse_comfyui_device(const json& entry);

// The detected document, or the "unrecognized_response" one.
ComfyuiRuntimeProbe parse_comfyui_system_stats(const json& value, std::uint16_t port,
                                               RuntimeProbeResponse response);

// One GET of "/system_stats" on 127.0.0.1: 750 ms to connect, 2.5 s in all.
Result<ComfyuiRuntimeProbe> probe_comfyui_system_stats(std::optional<std::uint16_t> port);

// The runtime's version and first device, only for a detected runtime with a
// kept device.
std::optional<RuntimeSummary> comfyui_runtime_identity(const ComfyuiRuntimeProbe& probe);

// The document in its declared order, for plans that embed it.
nlohmann::ordered_json comfyui_runtime_probe_to_ordered(const ComfyuiRuntimeProbe& probe);
std::string serialize_comfyui_runtime_probe(const ComfyuiRuntimeProbe& probe);

} // namespace kelvanor
