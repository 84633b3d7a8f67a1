/*
 * Claims the slot in one atomic step, so two threads cannot both find it idle.
 */
#include "run_road/run_slot.hpp"

#include <string>

namespace kelvanor {

Result<RunSlotHold> RunSlotHold::claim(RunSlot& slot, std::string_view busy_text) {
    bool idle = false;
    // The strong form never fails spuriously while the slot is idle.
    if (!slot.busy_.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
        return fail(std::string(busy_text));
    return RunSlotHold(slot);
}

} // namespace kelvanor
