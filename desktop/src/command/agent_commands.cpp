#include "command/agent_commands.hpp"

#include "agents/agent_runtime_doctor.hpp"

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
    return {};
}

} // namespace kelvanor
