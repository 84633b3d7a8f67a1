/*
 * Registers two synchronous commands, one that reports the identity of the running build and one
 * that stores a text handed over by the page. The first takes no arguments and builds its record
 * anew on each call. The second decodes the content and copies the data directory before its body
 * runs, then answers with the path that was written.
 */
#include "command/build_identity_commands.hpp"

#include "account/recipe_file.hpp"
#include "core/build_info.hpp"
#include "core/declared_json.hpp"

namespace kelvanor {

Result<void> register_build_identity_commands(CommandTable& table) {
    TRY(table.add({"get_app_build_info", CommandKind::synchronous,
                   [](const CommandArgs&) -> Result<CommandBody> {
                       return CommandBody([]() -> Result<CommandOutput> {
                           const AppBuildInfo& info = app_build_info();
                           // ordered_json keeps members in the order they are added, so the
                           // assignments below fix the order in the reply. Swapping two of them
                           // changes the text that readers get.
                           ordered_json record = ordered_json::object();
                           record["app_version"] = info.app_version;
                           record["channel"] = info.channel;
                           record["build_id"] = info.build_id;
                           record["source_commit"] = info.source_commit;
                           record["target_os"] = info.target_os;
                           record["target_arch"] = info.target_arch;
                           return reply(record);
                       });
                   }}));
    TRY(table.add({"write_windows_recipe_file", CommandKind::synchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto content = TRY(args.required<std::string>("content"));
                       return CommandBody([content = std::move(content),
                                           data_dir =
                                               args.app().data_dir]() -> Result<CommandOutput> {
                           // A refusal by the writer leaves through TRY as the command's error. On
                           // success the path is wrapped as a JSON string, so the reply is quoted
                           // text and must be parsed.
                           return reply(json(TRY(write_windows_recipe_file(data_dir, content))));
                       });
                   }}));
    return {};
}

} // namespace kelvanor
