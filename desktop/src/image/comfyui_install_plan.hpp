#pragma once
// The preflight of one catalog model install: what lies under the final name
// in `checkpoints`, how much of the managed partial download is there, and
// whether the volume holding the folder has room. It only reads; the plan's
// job (paths and catalog row) goes to the transfer and is never written out.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "image/comfyui_model_catalog.hpp"
#include "image/comfyui_model_store.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

// The argument of the plan, start, verification and removal commands. A
// missing `model_id` is the empty id, which no catalog model has.
struct ImageModelRequest {
    std::string model_id;

    static Result<ImageModelRequest> from_value(const json& value);
};

inline constexpr std::uint64_t kModelStorageReserveBytes = 2147483648; // 2 GiB

struct ModelDownloadJob {
    std::filesystem::path final_path;
    std::filesystem::path partial_path;
    CatalogModel model; // download_url included
};

struct PlanStorage {
    std::optional<std::uint64_t> available_bytes;
    std::uint64_t model_size_bytes = 0;
    std::uint64_t bytes_to_download = 0;
    std::uint64_t required_bytes = 0;
    bool sufficient = false;
};

struct PlanExistingFile {
    std::string status = "absent"; // absent, verified, conflict, unknown
    bool detected = false;
    std::optional<std::uint64_t> size_bytes;
    bool size_matches = false;
    bool sha256_verified = false;
};

struct PlanPartialFile {
    bool detected = false;
    std::uint64_t bytes = 0;
    bool resumable = false;
};

struct ModelInstallPlan {
    std::string status, headline, summary;
    bool action_available = false;
    std::string action_label;
    CatalogModel model;
    bool store_detected = false;
    PlanStorage storage;
    PlanExistingFile existing;
    PlanPartialFile partial;
    std::vector<std::string> warnings;
    std::optional<ModelDownloadJob> job; // exactly when the store resolved
};

// The volumes as the plan sees them: mount points in the system's order and
// the space available on one.
struct VolumeProbe {
    std::function<std::vector<std::string>()> mount_points;
    std::function<std::optional<std::uint64_t>(const std::string& mount_point)> available_bytes;

    static VolumeProbe system();
};

struct PartialFailure {
    std::string code;
    std::string message;
};

// The managed partial's length (0 when missing), read without following a
// link; a folder or a link under that name is refused.
std::expected<std::uint64_t, PartialFailure>
inspect_partial_file(const std::filesystem::path& partial);

Result<ModelInstallPlan>
build_model_install_plan(const CatalogModel& model,
                         const std::expected<std::filesystem::path, ComfyuiConfigError>& models,
                         const VolumeProbe& volumes);
// The catalog lookup, the configured store and the system's volumes.
Result<ModelInstallPlan> build_model_install_plan(std::string_view model_id,
                                                  const CatalogLookup& lookup = find_catalog_model);

// The plan document, fields in order, without its job.
std::string serialize_model_install_plan(const ModelInstallPlan& plan);

} // namespace kelvanor
