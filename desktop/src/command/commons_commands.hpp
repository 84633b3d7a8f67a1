#pragma once
#include "command/command_table.hpp"

namespace kelvanor {

// The six local commons commands, all synchronous: prepare, approve, export,
// revoke, rotate and status. Also gives the evidence ledger its claims for
// commons receipts, which only these commands record.
Result<void> register_commons_commands(CommandTable& table);

} // namespace kelvanor
