#pragma once
// A command's blocking steps (a plan, a hash, a deletion, a series of
// outside programs) run inside its task; a throw from one is that task's
// failure, answered behind the command's own French words followed by the
// system's text.
#include "core/result.hpp"

#include <exception>
#include <string>
#include <string_view>

namespace kelvanor {

template <class Work>
auto guard_blocking_work(std::string_view prefix, Work&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const std::exception& e) {
        return fail(std::string(prefix) + e.what());
    }
}

} // namespace kelvanor
