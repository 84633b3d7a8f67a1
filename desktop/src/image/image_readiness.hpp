#pragma once
// The image readiness rating: from thirteen facts of the last machine scan,
// whether this PC can start local image generation with ComfyUI, which
// installation path fits it, what to check first and what the rating does
// not prove. A fixed rule set applied in memory: no file, process or
// connection, and every combination of facts (none included) gives a report.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kImageReadinessSchema = "kelvanor.image_readiness.v1";

struct ImageReadinessRequest {
    std::optional<std::string> os_name;
    std::optional<std::uint32_t> ram_gb;
    std::optional<std::string> gpu_name;
    std::optional<std::string> gpu_vendor;
    std::optional<std::string> gpu_category;
    std::optional<std::uint32_t> vram_gb;
    bool unified_memory = false;
    std::optional<std::uint32_t> storage_free_gb;
    std::optional<std::string> driver_version;
    std::optional<std::string> cuda_version;
    std::optional<std::string> rocm_version;
    std::optional<std::string> kernel_driver;
    std::optional<std::string> vram_confidence;

    // An object by key (absent and null are absent; `unified_memory` absent is
    // false, null is refused) or the array of the thirteen values.
    static Result<ImageReadinessRequest> from_value(const json& value);
};

struct ImageInstallationPath {
    std::string key, label, support_level, detail, documentation_url;
};

struct ImageReadinessCheck {
    std::string key, label, status, detail;
};

struct ImageReadinessAction {
    std::string key, label, detail;
};

struct ImageReadinessReport {
    std::string status;
    std::string headline;
    std::string summary;
    ImageInstallationPath installation_path;
    std::vector<ImageReadinessCheck> checks; // gpu, memory, storage, driver
    std::vector<ImageReadinessAction> next_actions;
    std::vector<std::string> limits;
};

// The ComfyUI OS and GPU vendor families ("windows", "linux", "macos",
// "unknown"; "nvidia", "amd", "intel", "apple", "unknown").
std::string_view image_os_family(const std::optional<std::string>& os_name);
std::string_view image_vendor_family(const std::optional<std::string>& gpu_vendor,
                                     const std::optional<std::string>& gpu_name);

ImageReadinessReport assess_image_readiness(const ImageReadinessRequest& request);

// Compact text, members in the report's declared order, with the constant
// title, availability flags and evidence block.
std::string serialize_image_readiness_report(const ImageReadinessReport& report);

} // namespace kelvanor
