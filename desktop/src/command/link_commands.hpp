#pragma once
// `open_external_url`: the one way the page opens an address in the user's
// browser, checked against the allow-list first.
#include "command/command_table.hpp"
#include "platform/external_links.hpp"
#include "platform/external_opener.hpp"

#include <functional>

namespace kelvanor {

// The allow-list from the settings: the maker's origin from
// KELVANOR_SERVICE_URL, the Ollama page from KELVANOR_OLLAMA_DOWNLOAD_URL (the
// page the runtime installer opens), the vendors' fixed origins.
ExternalLinkRules configured_link_rules();

struct LinkCommandSettings {
    // Read at each call, so a changed setting applies to the next call.
    std::function<ExternalLinkRules()> rules = configured_link_rules;
    UrlOpener opener = open_url_in_default_browser;
};

Result<void> register_link_commands(CommandTable& table, LinkCommandSettings settings = {});

} // namespace kelvanor
