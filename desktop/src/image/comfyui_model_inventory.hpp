#pragma once
// The bounded, read-only listing of the model files in five ComfyUI
// categories, and whether each catalog model's file is there by name and
// size. It reads directory listings and metadata only: never a file's
// content, never through a link, never an absolute path in its answer.
#include "image/comfyui_model_catalog.hpp"
#include "image/comfyui_model_store.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

inline constexpr std::size_t kInventoryMaxItems = 512;
inline constexpr std::size_t kInventoryMaxDepth = 2;
inline constexpr std::size_t kInventoryMaxNameBytes = 160;

struct InventoryItem {
    std::string category;
    std::string name; // relative to the category folder, "/" between levels
    std::uint64_t size_bytes = 0;
    std::optional<std::string> catalog_model_id;
};

struct InventoryCategory {
    std::string id;
    std::uint64_t count = 0;
    std::uint64_t total_size_bytes = 0; // saturating
};

struct CatalogModelPresence {
    std::string model_id;
    std::string status; // detected_size_match, detected_size_mismatch, not_detected, unknown
    bool detected_by_filename = false;
    bool size_matches = false;
};

struct ImageModelInventory {
    std::string status;
    std::string headline;
    std::string summary;
    bool detected = false;
    std::vector<InventoryCategory> categories;
    std::vector<InventoryItem> items;
    std::vector<CatalogModelPresence> catalog_models;
    bool truncated = false;
};

// The inventory of the configured store, or the unavailable document that
// carries the configuration failure.
ImageModelInventory
build_model_inventory(const std::expected<std::filesystem::path, ComfyuiConfigError>& models,
                      const std::vector<CatalogModel>& catalog);
ImageModelInventory build_model_inventory();

std::string serialize_model_inventory(const ImageModelInventory& inventory);

} // namespace kelvanor
