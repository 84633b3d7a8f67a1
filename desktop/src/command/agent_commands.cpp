#include "command/agent_commands.hpp"

#include "agents/agent_adapter_policy.hpp"
#include "agents/agent_runtime_doctor.hpp"
#include "core/clock.hpp"

namespace kelvanor {

Result<void> register_agent_commands(CommandTable& table) {
    // A refused request fails here, before the body: no Hermes command runs.
    TRY(table.add({"inspect_agent_runtime", CommandKind::asynchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<AgentRuntimeDoctorRequest>("request"));
                       return CommandBody([request]() -> Result<CommandOutput> {
                           return CommandOutput::written(TRY(inspect_agent_runtime(request)));
                       });
                   }}));
    TRY(table.add({"get_agent_adapter_policy_catalog", CommandKind::synchronous,
                   [](const CommandArgs&) -> Result<CommandBody> {
                       return CommandBody([]() -> Result<CommandOutput> {
                           const auto catalog = TRY(agent_adapter_policy_catalog(now_ms()));
                           return CommandOutput::written(
                               declared_json_text(serialize_agent_adapter_policy_catalog(catalog)));
                       });
                   }}));
    return {};
}

} // namespace kelvanor
