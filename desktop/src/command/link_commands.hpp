#pragma once
// `open_external_url`: the one way the page opens an address in the user's
// browser, checked against the allow-list first.
#include "command/command_table.hpp"
#include "platform/external_links.hpp"
#include "platform/external_opener.hpp"

#include <functional>

namespace kelvanor {

struct LinkCommandSettings {
    // Read at each call, so a changed service address applies to the next call.
    std::function<ExternalLinkRules()> rules = ExternalLinkRules::from_environment;
    UrlOpener opener = open_url_in_default_browser;
};

Result<void> register_link_commands(CommandTable& table, LinkCommandSettings settings = {});

} // namespace kelvanor
