/*
 * Fills the command table by calling one register function per feature area, in a fixed order.
 * Areas that need shared long-lived objects are given the composition, while the others get the
 * table alone. The first error ends the chain: later areas are not called, and this function
 * removes none of the rows already added.
 */
#include "command/all_commands.hpp"

#include "command/account_commands.hpp"
#include "command/agent_commands.hpp"
#include "command/build_identity_commands.hpp"
#include "command/commons_commands.hpp"
#include "command/evidence_commands.hpp"
#include "command/history_commands.hpp"
#include "command/image_commands.hpp"
#include "command/journey_commands.hpp"
#include "command/lane_commands.hpp"
#include "command/link_commands.hpp"
#include "command/local_export_commands.hpp"
#include "command/machine_commands.hpp"
#include "command/mcp_commands.hpp"
#include "command/ollama_chat_commands.hpp"
#include "command/ollama_commands.hpp"
#include "command/proof_commands.hpp"
#include "command/release_commands.hpp"
#include "command/snapshot_commands.hpp"
#include "command/tolvenar_commands.hpp"
#include "command/workstack_commands.hpp"

namespace kelvanor {

// The order decides which error a caller sees. On a table that is already full, the machine area
// is refused at its first row, so the text names `scan_machine` and no later area is reached.
Result<void> register_all_commands(CommandTable& table, const Composition& composition) {
    // Feature areas register here, one call each.
    TRY(register_machine_commands(table));
    TRY(register_evidence_commands(table, composition));
    TRY(register_commons_commands(table, composition));
    TRY(register_ollama_chat_commands(table));
    TRY(register_ollama_commands(table, composition));
    TRY(register_mcp_commands(table, composition));
    TRY(register_proof_commands(table, composition));
    TRY(register_image_commands(table, composition));
    TRY(register_link_commands(table));
    TRY(register_history_commands(table, composition));
    TRY(register_lane_commands(table, composition));
    TRY(register_snapshot_commands(table));
    TRY(register_journey_commands(table));
    TRY(register_local_export_commands(table));
    TRY(register_release_commands(table));
    TRY(register_account_commands(table));
    TRY(register_build_identity_commands(table));
    TRY(register_agent_commands(table));
    TRY(register_workstack_commands(table));
    // This function can also be called with the table alone, as the candidate run test does.
    // Leaving `composition.runs` out would still compile, but the rows would no longer be given
    // the runs held by the composition.
    TRY(register_tolvenar_commands(table, composition.runs));
    return {};
}

} // namespace kelvanor
