#pragma once
#include "command/command_table.hpp"

namespace kelvanor {

// `export_velmora_proof_bundle` (asynchronous: it waits on two native
// dialogs) and `verify_velmora_proof_bundle` (synchronous).
Result<void> register_proof_commands(CommandTable& table);

} // namespace kelvanor
