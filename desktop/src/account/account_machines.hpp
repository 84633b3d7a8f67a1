#pragma once
// The account's machines on the maker's service: saving this PC (with the
// desktop token, or with a web session cookie), its public report links,
// deleting it, the list of every machine with its news, and its note.
// Replies are the service's, passed on unchanged.
#include "account/service_road.hpp"
#include "core/json_decode.hpp"
#include "machine/machine_scan.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace kelvanor {

struct SyncRequest {
    std::string session_cookie;
    MachineScan scan;

    // An object by key (other keys ignored) or an array of the two fields.
    static Result<SyncRequest> from_value(const json& value);
};

// The session value of `session_cookie`: the "kelvanor_session=" piece of a
// whole Cookie header, else the whole trimmed text; "Session Kelvanor
// manquante." when blank.
Result<std::string> session_cookie_value(std::string_view session_cookie);

Result<json> sync_desktop_with_token(const ServiceRoad& road, const std::filesystem::path& data_dir,
                                     const MachineScan& scan);
Result<json> sync_desktop(const ServiceRoad& road, const SyncRequest& request);

// The three commands on one saved machine; an id of 0 gets its precondition
// text before anything else.
enum class MachineAction { share, revoke_share, remove };
Result<json> act_on_account_machine(const ServiceRoad& road, const std::filesystem::path& data_dir,
                                    MachineAction action, std::uint64_t machine_id);

Result<json> fetch_desktop_updates(const ServiceRoad& road, const std::filesystem::path& data_dir);

// The machine's Markdown note as text (invalid UTF-8 replaced), whatever
// its content type.
Result<std::string> fetch_desktop_sarvolen(const ServiceRoad& road,
                                           const std::filesystem::path& data_dir,
                                           std::uint64_t machine_id);

} // namespace kelvanor
