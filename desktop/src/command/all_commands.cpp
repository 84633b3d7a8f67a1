#include "command/all_commands.hpp"

namespace kelvanor {

void register_all_commands(CommandTable& table) {
    // Feature areas register here, one call each.
    (void)table;
}

} // namespace kelvanor
