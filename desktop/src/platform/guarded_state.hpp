#pragma once
// A value behind one mutex that remembers an abnormal end: when the work done
// under the lock throws, the value may be half-changed, so the state is marked
// broken for the rest of the process and every later user gives up with its
// own text instead of reading it.
#include <atomic>
#include <expected>
#include <mutex>
#include <type_traits>
#include <utility>

namespace kelvanor {

struct BrokenLock {};

template <class T> class GuardedState {
  public:
    GuardedState() = default;
    explicit GuardedState(T initial) : value_(std::move(initial)) {}
    GuardedState(const GuardedState&) = delete;
    GuardedState& operator=(const GuardedState&) = delete;

    // Runs `fn(T&)` under the lock. BrokenLock when the state is broken; an
    // exception from `fn` breaks it and goes on to the caller.
    template <class F>
    auto with_lock(F&& fn) -> std::expected<std::invoke_result_t<F, T&>, BrokenLock> {
        using R = std::invoke_result_t<F, T&>;
        std::lock_guard lock(mutex_);
        if (broken_.load())
            return std::unexpected(BrokenLock{});
        try {
            if constexpr (std::is_void_v<R>) {
                std::forward<F>(fn)(value_);
                return {};
            } else {
                return std::forward<F>(fn)(value_);
            }
        } catch (...) {
            broken_.store(true);
            throw;
        }
    }

    bool broken() const { return broken_.load(); }
    void mark_broken() { broken_.store(true); }

  private:
    std::mutex mutex_;
    std::atomic<bool> broken_{false};
    T value_{};
};

} // namespace kelvanor
