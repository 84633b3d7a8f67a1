#pragma once
#include "command/command_table.hpp"
#include "command/composition.hpp"

namespace kelvanor {

// `append_evidence_entry`, `get_evidence_ledger` and `clear_evidence_ledger`:
// synchronous, answered on the main thread.
Result<void> register_evidence_commands(CommandTable& table, const Composition& composition);

} // namespace kelvanor
