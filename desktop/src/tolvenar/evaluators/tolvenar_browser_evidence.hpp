#pragma once
// What the visible gameplay gate leaves behind and how it is re-checked: the
// three viewport screenshots and the evidence block that every caller
// stores.
#include "core/result.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kelvanor {

struct GameplayViewport {
    std::string_view label; // names the DOM dump, the screenshot and the query value
    std::uint32_t width;
    std::uint32_t height;
};

inline constexpr std::array<GameplayViewport, 3> kGameplayViewports = {{
    {"desktop", 1440, 900},
    {"android-portrait", 390, 844},
    {"android-landscape", 844, 390},
}};

inline constexpr std::uint64_t kScreenshotMinBytes = 128;
inline constexpr std::uint64_t kScreenshotMaxBytes = 5242880;

struct BrowserScreenshot {
    std::string label;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t bytes = 0;
    std::string sha256;
};
void to_json(nlohmann::json& out, const BrowserScreenshot& shot);

// The screenshot written for a viewport, judged from its own entry (a link
// is refused), its size, its PNG signature and the size in its IHDR chunk.
Result<BrowserScreenshot> check_browser_screenshot(const std::filesystem::path& path,
                                                   std::string_view label, std::uint32_t width,
                                                   std::uint32_t height);

// Success when the value is an object whose key set is exactly `names`.
bool check_browser_evidence_keys(const nlohmann::json& value,
                                 std::initializer_list<std::string_view> names);

// The evidence block of an accepted run, with its fixed values.
nlohmann::json build_browser_evidence(std::string_view browser_origin, std::uint64_t duration_ms,
                                      const std::array<BrowserScreenshot, 3>& screenshots,
                                      std::string_view submission_digest);

// Re-checks any JSON value as an evidence block: every fixed value, integers
// as integers (3.0 is not 3), screenshots in viewport order, and the digest
// byte for byte.
Result<void> validate_tolvenar_browser_evidence(const nlohmann::json& evidence,
                                                std::string_view expected_submission_digest);

} // namespace kelvanor
