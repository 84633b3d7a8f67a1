#pragma once
// The release trust anchor: the publication key the application trusts for
// its release manifest. Built in, or a ReleaseTrust file named by the
// setting KELVANOR_RELEASE_TRUST_ANCHOR (a test or a private build points it
// at its own key).
#include "core/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kReleaseTrustAnchorSetting = "KELVANOR_RELEASE_TRUST_ANCHOR";
inline constexpr std::size_t kReleaseTrustAnchorMaxBytes = 64 * 1024;

struct ReleaseAnchor {
    std::string text; // a ReleaseTrust document
    // The key id and pin the text must name. A configured anchor has none: it
    // is held to its own key by the pin check, which every anchor passes.
    std::optional<std::string> expected_key_id;
    std::optional<std::string> expected_pin;
};

const ReleaseAnchor& builtin_release_anchor();

// The anchor file of the setting (read without following a link, at most
// 64 KiB) when it is set, else the built-in anchor.
Result<ReleaseAnchor> configured_release_anchor();

} // namespace kelvanor
