#pragma once
// The model folder of the ComfyUI Desktop application on this PC, read from
// the Desktop's own configuration file ($XDG_CONFIG_HOME, else ~/.config, then
// ComfyUI/config.json), and the names the library uses inside it. The library
// never chooses the folder and writes only into its `checkpoints` category.
#include "image/comfyui_model_catalog.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kelvanor {

// Why the models folder cannot be used: a code for the documents, a short
// French title and the sentence that tells the user what to do.
struct ComfyuiConfigError {
    std::string_view code;
    std::string_view title;
    std::string_view detail;
    bool operator==(const ComfyuiConfigError&) const = default;
};

inline constexpr std::size_t kComfyuiConfigMaxBytes = 128 * 1024;

// Byte counts of the store add up to the largest value instead of wrapping.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

// The configured base path joined with "models" (not checked to exist), or
// the reason. Reads only the environment and the one file, afresh each call.
std::expected<std::filesystem::path, ComfyuiConfigError> read_comfyui_desktop_config();

// The decision on the file's text once it was read within its cap.
std::expected<std::filesystem::path, ComfyuiConfigError>
models_folder_from_config_text(std::string_view text);

std::filesystem::path checkpoints_folder(const std::filesystem::path& models);
std::filesystem::path catalog_model_path(const std::filesystem::path& models,
                                         const CatalogModel& model);
// "." + filename + ".kelvanor.part" beside the model file: the managed partial.
std::filesystem::path managed_partial_path(const std::filesystem::path& models,
                                           const CatalogModel& model);

struct StoreFailure {
    std::string code;
    std::string message;
};

// Before anything is written to `final_path`: its folder (`checkpoints`) and
// that folder's parent (the models folder) must be real folders, never
// links; a missing `checkpoints` is created with its missing parents.
std::expected<void, StoreFailure>
ensure_checkpoints_destination(const std::filesystem::path& final_path);

} // namespace kelvanor
