#pragma once
// What a page can read of the browser that drives it, made a player's. A
// headless browser names itself "HeadlessChrome" in its user agent; the
// override keeps the same browser and version, and gives navigator.userAgentData
// the brand list the browser itself builds (without a metadata override the
// brands would read empty, which no player's browser shows).
#include "core/json_reader.hpp"
#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"

#include <string>

namespace kelvanor {

// The parameters of Emulation.setUserAgentOverride for the browser whose
// Browser.getVersion answered `version`: its user agent with "Headless"
// removed, and the metadata (brands and full versions, platform and
// architecture as its user agent names them). "devtools_message_unreadable"
// when the answer names no version.
Judged<json> player_user_agent(const json& version);

} // namespace kelvanor
