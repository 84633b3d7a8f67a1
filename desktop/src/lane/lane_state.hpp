#pragma once
// The one lane of the process: a lock around the optional session. Every lane
// operation, from the page's commands and from the server thread alike, goes
// through it, and holds it only for memory-only steps. A fault under the lock
// breaks it for the process's life: from then on every operation answers
// "Etat Action Lane indisponible." without reading anything.
#include "core/declared_json.hpp"
#include "core/poisoning_lock.hpp"
#include "core/result.hpp"
#include "lane/lane_records.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace kelvanor {

using LaneClock = std::function<std::uint64_t()>;
using LaneSlot = std::optional<ActionLaneSession>;

class ActionLaneState {
  public:
    explicit ActionLaneState(LaneClock clock) : clock_(std::move(clock)) {}

    // Unix milliseconds (0 before 1970) from the state's clock.
    std::uint64_t now() const { return clock_(); }

    // Runs `fn(LaneSlot&)`, which answers a Result, under the lock.
    template <class F> auto locked(F&& fn) -> std::invoke_result_t<F, LaneSlot&> {
        auto outcome = slot_.with_lock(std::forward<F>(fn));
        if (!outcome)
            return fail(std::string(kLaneUnavailable));
        return std::move(*outcome);
    }

    // Makes `session` the lane, ending any previous one; refused, with
    // nothing changed, while the previous lane executes an action.
    Result<void> install(ActionLaneSession session);
    // Ends the lane (refused while an action executes): true when there was one.
    Result<bool> stop();
    // Ends the lane whatever it does: true when there was one.
    Result<bool> clear();
    // The status form of the lane document; a dead lane that executes
    // nothing is ended first.
    Result<ordered_json> status();
    // The views of the lane's requests, newest first.
    Result<ordered_json> list_requests();

    void mark_broken() { slot_.mark_broken(); }

  private:
    LaneClock clock_;
    PoisoningLock<LaneSlot> slot_;
};

// The members both forms of the lane document open with, in their order.
ordered_json lane_document_head(bool running, const std::string& base_url);

} // namespace kelvanor
