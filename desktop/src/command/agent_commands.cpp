/*
 * Adds three rows to the command table, each a name, a kind and a decoder that turns the arguments
 * into a body to be run later. Two rows decode a typed request first and are of the pool kind; the
 * catalog row ignores its arguments and is synchronous. Each body holds its own copy of what it
 * needs. An error from a TRY ends the registration there, and rows added before it stay in the
 * table.
 */
#include "command/agent_commands.hpp"

#include "agents/agent_adapter_policy.hpp"
#include "agents/agent_runtime_doctor.hpp"
#include "agents/capability_router.hpp"
#include "core/clock.hpp"

namespace kelvanor {

Result<void> register_agent_commands(CommandTable& table) {
    // A refused request fails here, before the body: no Hermes command runs.
    TRY(table.add({"inspect_agent_runtime", CommandKind::decode_and_run_on_pool,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<AgentRuntimeDoctorRequest>("request"));
                       return CommandBody([request]() -> Result<CommandOutput> {
                           return reply(inspect_agent_runtime(request));
                       });
                   }}));
    // The contract and the plan are checked in the body before any probe
    // starts; the dispatcher runs asynchronous bodies on the blocking pool.
    TRY(table.add(
        {"route_workstack_capabilities", CommandKind::decode_and_run_on_pool,
         [](const CommandArgs& args) -> Result<CommandBody> {
             auto request = TRY(args.required<RouteWorkstackCapabilitiesRequest>("request"));
             // The body may run after the decoder has returned, so it takes the request over by
             // move; a reference capture would dangle.
             return CommandBody([request = std::move(request)]() -> Result<CommandOutput> {
                 // The probe goes in as a callable, not as a finished result, so the router can
                 // refuse a request without having called it.
                 const auto result = TRY(route_workstack_capabilities(
                     request, [](bool include_wsl, std::chrono::seconds limit) {
                         return probe_agent_clis(include_wsl, limit);
                     }));
                 return reply(capability_router_result_json(result));
             });
         }}));
    TRY(table.add({"get_agent_adapter_policy_catalog", CommandKind::synchronous,
                   [](const CommandArgs&) -> Result<CommandBody> {
                       return CommandBody([]() -> Result<CommandOutput> {
                           // The clock is read inside the body, so a catalog carries the time of
                           // its own call and not that of registration.
                           const auto catalog = TRY(agent_adapter_policy_catalog(now_ms()));
                           return reply(serialize_agent_adapter_policy_catalog(catalog));
                       });
                   }}));
    return {};
}

} // namespace kelvanor
