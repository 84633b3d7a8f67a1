#pragma once
// A process runs at most one run of a kind at a time. The slot is claimed
// without waiting (a second run is refused at once, never queued) and given
// back when its hold ends, on every way out, a throw included.
#include "core/result.hpp"

#include <atomic>
#include <string_view>

namespace kelvanor {

class RunSlot {
  public:
    RunSlot() = default;
    RunSlot(const RunSlot&) = delete;
    RunSlot& operator=(const RunSlot&) = delete;
    bool held() const { return busy_.load(std::memory_order_acquire); }

  private:
    friend class RunSlotHold;
    std::atomic<bool> busy_{false};
};

class [[nodiscard]] RunSlotHold {
  public:
    // `busy_text` is the answer while another run holds the slot.
    static Result<RunSlotHold> claim(RunSlot& slot, std::string_view busy_text);
    RunSlotHold(RunSlotHold&& other) noexcept : slot_(other.slot_) { other.slot_ = nullptr; }
    RunSlotHold& operator=(RunSlotHold&&) = delete;
    RunSlotHold(const RunSlotHold&) = delete;
    RunSlotHold& operator=(const RunSlotHold&) = delete;
    ~RunSlotHold() {
        if (slot_ != nullptr)
            slot_->busy_.store(false, std::memory_order_release);
    }

  private:
    explicit RunSlotHold(RunSlot& slot) : slot_(&slot) {}
    RunSlot* slot_;
};

} // namespace kelvanor
