/*
 * Builds the allow-list rules from the settings and registers the command that opens an address
 * with them. Decoding reads `url` first, so a missing or mistyped value ends the call before a
 * body exists; the body then fetches the rules and passes them on together with the address and
 * the opener.
 */
#include "command/link_commands.hpp"

#include "ollama/runtime_installs.hpp"

namespace kelvanor {

ExternalLinkRules configured_link_rules() {
    ExternalLinkRules rules = ExternalLinkRules::from_environment();
    // A refused download address leaves the Ollama page rule matching
    // nothing rather than a guessed address.
    auto page = ollama_download_url();
    rules.ollama_download_page = page ? *page : std::string();
    return rules;
}

Result<void> register_link_commands(CommandTable& table, LinkCommandSettings settings) {
    TRY(table.add({"open_external_url", CommandKind::synchronous,
                   [settings](const CommandArgs& args) -> Result<CommandBody> {
                       auto url = TRY(args.required<std::string>("url"));
                       return CommandBody(
                           [settings, url = std::move(url)]() -> Result<CommandOutput> {
                               // TRY leaves the body with the error, so the null answer is sent
                               // only when the open succeeded.
                               TRY(open_external_url(url, settings.rules(), settings.opener));
                               return reply(json(nullptr));
                           });
                   }}));
    return {};
}

} // namespace kelvanor
