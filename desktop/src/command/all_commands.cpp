#include "command/all_commands.hpp"

#include "command/commons_commands.hpp"
#include "command/evidence_commands.hpp"
#include "command/history_commands.hpp"
#include "command/image_commands.hpp"
#include "command/link_commands.hpp"
#include "command/machine_commands.hpp"
#include "command/mcp_commands.hpp"
#include "command/ollama_chat_commands.hpp"
#include "command/ollama_commands.hpp"
#include "command/proof_commands.hpp"

namespace kelvanor {

void register_all_commands(CommandTable& table) {
    // Feature areas register here, one call each.
    register_machine_commands(table);
    register_evidence_commands(table);
    register_commons_commands(table);
    register_ollama_chat_commands(table);
    register_ollama_commands(table);
    register_mcp_commands(table);
    register_proof_commands(table);
    register_image_commands(table);
    register_link_commands(table);
    register_history_commands(table);
}

} // namespace kelvanor
