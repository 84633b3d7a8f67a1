#pragma once
// The addresses the page may open in the user's browser: a short allow-list
// of exact origins, tested on the trimmed address byte for byte. Anything
// else is refused before any program starts.
#include "core/result.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kExternalUrlRefusedText = "URL externe refusee.";

// The ComfyUI documentation site: the image readiness links under
// "/installation/" point there.
inline constexpr std::string_view kComfyDocsOrigin = "https://docs.comfy.org";

struct ExternalLinkRules {
    std::string maker_origin;                                         // equal, or + "/"
    std::string ollama_download_page = "https://ollama.com/download"; // equal, or + "?"
    std::string comfy_docs_origin = std::string(kComfyDocsOrigin);    // + "/installation/"
    std::string nvidia_origin = "https://www.nvidia.com";             // + "/"
    std::string amd_origin = "https://www.amd.com";                   // + "/"
    std::string intel_origin = "https://www.intel.com";               // + "/"

    // The maker's origin from KELVANOR_SERVICE_URL, the others as above.
    static ExternalLinkRules from_environment();
};

// Whether `trimmed` may be opened: https (plain http only to 127.0.0.1), no
// blank or control character inside, and one of the six rules.
bool external_url_allowed(std::string_view trimmed, const ExternalLinkRules& rules);

using UrlOpener = std::function<Result<void>(const std::string& url)>;

// Trims the address, checks it, and hands the trimmed address to `opener`
// (whose failure is answered unchanged); "URL externe refusee." otherwise.
Result<void> open_external_url(std::string_view url, const ExternalLinkRules& rules,
                               const UrlOpener& opener);

} // namespace kelvanor
