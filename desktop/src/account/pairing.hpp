#pragma once
// Linking this PC to an account without a password typed here: the service
// hands out a code and a poll token, the user approves in the browser, and a
// claim that finds the approval brings the desktop token, stored at once and
// never answered to the page. Revoking ends the link on the service first.
#include "account/service_road.hpp"
#include "core/json_decode.hpp"
#include "machine/machine_scan.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace kelvanor {

inline constexpr std::string_view kPairingDefaultDeviceName = "Kelvanor Local Tarvelo";

struct PairClaimRequest {
    std::string code;
    std::string poll_token;

    // An object by key (other keys ignored) or an array of the two strings.
    static Result<PairClaimRequest> from_value(const json& value);
};

// The scan's name when it is not blank once trimmed (sent untrimmed), else
// the product name.
std::string pairing_device_name(const std::optional<MachineScan>& scan);

Result<json> start_pairing(const ServiceRoad& road, const std::optional<MachineScan>& scan);

// Stores a `desktop_token` string of the reply (saved at `now_ms`) and
// answers an object reply without it, with `desktop_linked` telling whether
// this claim stored a link.
Result<json> claim_pairing(const ServiceRoad& road, const std::filesystem::path& data_dir,
                           const PairClaimRequest& request, std::uint64_t now_ms);

// Revokes on the service; only an accepted revocation clears the local link.
Result<json> revoke_desktop_auth(const ServiceRoad& road, const std::filesystem::path& data_dir);

} // namespace kelvanor
