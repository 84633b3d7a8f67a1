/*
 * Creates a fresh Composition and installs the claims arms in its ledger before sharing it as
 * const.
 */
#include "app/composition.hpp"

namespace kelvanor {

Result<std::shared_ptr<const Composition>> compose_application() {
    auto composition = std::make_shared<Composition>();
    install_owned_claims_arms(composition->ledger->arms);
    return composition;
}

} // namespace kelvanor
