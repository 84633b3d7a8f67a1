/*
 * Lists the kinds' root names in table order, as views of the constants' own text.
 */
#include "run_road/run_kinds.hpp"

namespace kelvanor {

std::array<std::string_view, kRunKinds.size()> run_root_names() {
    std::array<std::string_view, kRunKinds.size()> names;
    for (std::size_t i = 0; i < kRunKinds.size(); ++i)
        names[i] = kRunKinds[i]->root_name;
    return names;
}

} // namespace kelvanor
