#include "tolvenar/visible_gameplay_contract.hpp"

#include "tolvenar/tolvenar_assets.hpp"

namespace kelvanor {

const json& visible_gameplay_contract() {
    // The build embeds the asset and its test parses it strictly, so a
    // failure here is a broken build, not an input to recover from.
    static const json contract = json::parse(kVisibleGameplayContractText);
    return contract;
}

} // namespace kelvanor
