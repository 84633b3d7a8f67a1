/*
 * Connects two workstack commands to the command table: one compiles a work card, the other
 * observes a Planka board. Each entry decodes its typed request from the arguments, then returns a
 * body that does the work and wraps the outcome as a reply.
 */
#include "command/workstack_commands.hpp"

#include "core/clock.hpp"
#include "workstack/board_observer.hpp"
#include "workstack/workstack_composer.hpp"
#include "workstack/workstack_document.hpp"

namespace kelvanor {

// Stops at the first entry the table refuses and returns that error; an entry added before it is
// not taken back here.
Result<void> register_workstack_commands(CommandTable& table) {
    TRY(table.add({"compile_work_card", CommandKind::synchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<CompileWorkCardRequest>("request"));
                       // The body owns the moved request, so it does not depend on `args` still
                       // existing when it runs.
                       return CommandBody(
                           [request = std::move(request)]() -> Result<CommandOutput> {
                               // The clock is passed as a function, and a composer error leaves
                               // through TRY as the command's own error.
                               json plan = TRY(compile_work_card_core(request, &now_ms));
                               return reply(serialize_work_card_compile_result(std::move(plan)));
                           });
                   }}));
    // Asynchronous: the request, key included, is decoded inside the task.
    TRY(table.add({"observe_planka_board", CommandKind::decode_and_run_on_pool,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<ObservePlankaBoardRequest>("request"));
                       return CommandBody(
                           [request = std::move(request)]() -> Result<CommandOutput> {
                               return reply(observe_planka_board(request));
                           });
                   }}));
    return {};
}

} // namespace kelvanor
