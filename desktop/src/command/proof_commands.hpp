#pragma once
#include "command/command_table.hpp"
#include "command/composition.hpp"

namespace kelvanor {

// `export_velmora_proof_bundle` (asynchronous: it waits on two native
// dialogs) and `verify_velmora_proof_bundle` (synchronous).
Result<void> register_proof_commands(CommandTable& table, const Composition& composition);

} // namespace kelvanor
