#pragma once
// The pinned catalog of the image model library: two public checkpoints with
// their exact size and SHA-256, and two workflow packs. Compiled in; no user
// URL, path or model enters it. Only the model hub's origin is a setting.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kModelCatalogVersion = "2026-08-08.1";
inline constexpr std::string_view kModelHubSetting = "KELVANOR_MODEL_HUB_URL";
inline constexpr std::string_view kDefaultModelHubOrigin = "https://huggingface.co";
inline constexpr std::string_view kCatalogModelMissingText =
    "Modèle IA Image absent du catalogue épinglé.";

struct CatalogModel {
    std::string id, label, family, category, filename;
    std::uint64_t size_bytes = 0;
    std::string sha256, license_id, publisher, repository, revision;
    std::string source_page;
    std::uint8_t minimum_vram_gb = 0;
    std::uint8_t comfortable_vram_gb = 0;
    std::string download_url; // never published
};

struct WorkflowPack {
    std::string id, label, summary, required_model_id;
    std::uint16_t width = 0, height = 0, steps = 0;
    double cfg = 0;
    std::uint64_t seed = 0;
};

// The https origin of KELVANOR_MODEL_HUB_URL ("https://host[:port]", nothing
// after it), else the real hub's.
std::string model_hub_origin();

// The rows in catalog order, with the hub origin of the call.
std::vector<CatalogModel> catalog_models();
std::vector<WorkflowPack> workflow_packs();

// The id trimmed of Unicode white space, then compared byte for byte.
std::optional<CatalogModel> find_catalog_model(std::string_view id);
std::optional<WorkflowPack> find_workflow_pack(std::string_view id);

// How the model commands resolve a `model_id`: `find_catalog_model`, or a
// test's own rows.
using CatalogLookup = std::function<std::optional<CatalogModel>(std::string_view id)>;

// The catalog document, fields in order, without any `download_url`.
std::string serialize_comfyui_model_catalog();

} // namespace kelvanor
