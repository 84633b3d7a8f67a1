#pragma once
// The read-only preflight of the one fixed image benchmark: whether ComfyUI
// answers (the runtime probe), which checkpoints it publishes and whether its
// queue is empty, turned into a plan that says if a benchmark may start now.
// Also the fixed graph every run submits and the protocol that describes it.
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "image/image_runtime_probe.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kImageBenchmarkPlanSchema =
    "kelvanor.comfyui_image_benchmark_plan.v1";
inline constexpr std::string_view kCheckpointRefusedText =
    "Identifiant de checkpoint ComfyUI refusé.";
inline constexpr std::string_view kQueueCounterText =
    "ComfyUI n'a pas retourné un compteur de file borné.";

struct ImageBenchmarkRequest {
    std::optional<std::uint16_t> port;     // absent or null: 8188
    std::optional<std::string> checkpoint; // the chosen entry's `id`

    static Result<ImageBenchmarkRequest> from_value(const json& value);
};

struct CheckpointEntry {
    std::string id; // also the label
    std::string id_sha256;

    bool operator==(const CheckpointEntry&) const = default;
};

struct CheckpointCatalog {
    std::vector<CheckpointEntry> items;
    bool truncated = false;
};

struct ImageBenchmarkPlan {
    std::string status;
    std::uint16_t port = kComfyDefaultPort;
    std::optional<RuntimeSummary> runtime;
    std::uint64_t queue_remaining = 0;
    CheckpointCatalog checkpoints;
    std::optional<CheckpointEntry> selected_checkpoint;

    bool action_available() const { return status == "ready"; }
};

// Trimmed, "\" turned to "/"; nothing for a blank name; refused above 240
// scalars, with a leading "/", a ":", a control character or an empty, "."
// or ".." segment.
Result<std::optional<std::string>> validate_checkpoint_id(std::string_view text);

// The valid names of ComfyUI's answer: stably sorted on the ASCII-lower-cased
// name, adjacent byte-identical names dropped, then the first 128.
CheckpointCatalog read_checkpoint_catalog(const json& answer);

// The fixed ComfyUI API graph with `checkpoint` in node "4".
json standard_txt2img_workflow(const std::string& checkpoint);
// Its compact text, keys in byte order, 7.0 and 1.0 kept as floats.
std::string standard_workflow_text(const std::string& checkpoint);
ordered_json standard_benchmark_protocol();
std::vector<std::string> image_benchmark_plan_limits();

// The preflight: the probe, then the catalog and the queue counter, one
// after the other.
Result<ImageBenchmarkPlan> plan_comfyui_image_benchmark(const ImageBenchmarkRequest& request);

std::string serialize_image_benchmark_plan(const ImageBenchmarkPlan& plan);

} // namespace kelvanor
