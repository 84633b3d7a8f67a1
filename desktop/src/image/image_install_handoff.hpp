#pragma once
// The bounded road from the readiness rating to the vendor's official
// ComfyUI Desktop installer for Windows with an NVIDIA GPU. The program only
// ever opens one fixed address in the user's browser after a native
// confirmation: it never downloads, checks or runs the installer. The launch
// plans again from a scan it takes itself, so the page cannot widen it.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "machine/gpu_driver_summary.hpp"
#include "platform/app_handle.hpp"
#include "platform/external_links.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kImageInstallHandoffSchema = "kelvanor.image_install_handoff.v1";
inline constexpr std::string_view kImageInstallHandoffReceiptSchema =
    "kelvanor.image_install_handoff_receipt.v1";
// The vendor's download host; the installer address is fixed under it.
inline constexpr std::string_view kComfyDownloadOrigin = "https://download.comfy.org";

inline constexpr std::string_view kHandoffRefusedText =
    "Le préflight IA Image n'autorise pas le téléchargement officiel.";
inline constexpr std::string_view kHandoffCancelledText =
    "image_install_handoff_cancelled_by_user: téléchargement officiel annulé dans la boîte de "
    "dialogue système";

// The plan's facts: the same seven as the scan's GPU and driver summary.
using ImageInstallHandoffRequest = GpuDriverSummary;

// An object by key (a repeated key is refused by the reader) or the array of
// the seven values; every member optional, null is absent.
Result<ImageInstallHandoffRequest> decode_image_install_handoff_request(const json& value);

struct HandoffPreflight {
    std::string os_name;
    bool os_supported = false;
    std::string gpu_name;
    std::string gpu_vendor; // "nvidia", "amd", "intel", "unknown"
    bool gpu_supported = false;
    std::optional<std::uint32_t> dedicated_vram_gb;
    bool driver_confirmed = false;
    std::optional<std::uint32_t> storage_free_gb;
    bool storage_sufficient = false;
};

struct ImageInstallHandoffPlan {
    std::string status;
    std::string headline;
    std::string summary;
    bool action_available = false;
    HandoffPreflight preflight;
    std::vector<std::string> warnings;
    std::vector<std::string> blockers;
};

ImageInstallHandoffPlan prepare_image_install_handoff(const ImageInstallHandoffRequest& request);
std::string serialize_image_install_handoff_plan(const ImageInstallHandoffPlan& plan);

// The installer address: the download origin and "/windows/nsis/x64".
std::string handoff_download_url();

// The native confirmation's texts; the refusal text for a plan whose action
// is not available.
Result<ConfirmDialog> build_handoff_confirmation(const ImageInstallHandoffPlan& plan);

std::string serialize_handoff_receipt();

// What the launch needs from the machine: a fresh scan (blocking; its error
// text passes unchanged) and the opener of the fixed address.
struct HandoffLaunchEnv {
    std::function<Result<MachineScan>()> scan;
    UrlOpener opener;
};

// Rescan, re-plan, confirm in the window's native dialog, open the fixed
// address; the receipt's text, or the road's French error.
Result<std::string> launch_official_comfyui_handoff(const AppHandle& app,
                                                    const HandoffLaunchEnv& env);

} // namespace kelvanor
