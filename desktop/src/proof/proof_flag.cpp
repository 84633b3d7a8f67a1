/*
 * Asks the flag whether it holds, and otherwise words the refusal from its own pointer and
 * expected value.
 */
#include "proof/proof_flag.hpp"

#include <string>

namespace kelvanor {

Result<void> require_proof_flag(const JsonFlag& flag) {
    if (flag.holds())
        return {};
    return fail("Contrat de preuve invalide: " + std::string(flag.pointer) + " doit valoir " +
                (flag.expected ? "true" : "false") + ".");
}

} // namespace kelvanor
