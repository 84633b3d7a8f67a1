#pragma once
// A value behind one mutex that remembers an abnormal end: when the work done
// under the lock throws, the value (or the files it stands for) may be
// half-changed, so the lock is marked broken for the rest of the process and
// every later user gives up with its own text instead of building on it. A
// lock that guards files rather than a value holds `std::monostate`.
#include <atomic>
#include <expected>
#include <mutex>
#include <type_traits>
#include <utility>
#include <variant>

namespace kelvanor {

struct BrokenLock {};

template <class T = std::monostate> class PoisoningLock {
  public:
    PoisoningLock() = default;
    explicit PoisoningLock(T initial) : value_(std::move(initial)) {}
    PoisoningLock(const PoisoningLock&) = delete;
    PoisoningLock& operator=(const PoisoningLock&) = delete;

    // Runs `fn(T&)` under the lock. BrokenLock when the lock is broken; an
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
