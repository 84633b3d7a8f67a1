#pragma once
// The commons' in-memory work: previews prepared for the owner's decision,
// and the contributions whose network call to the maker's service is under
// way. Nothing is written to disk; every start begins empty. One lock guards
// both, and the registry files too: every operation holds it from before its
// registry load until after its write.
#include "core/clock.hpp"
#include "core/json_reader.hpp"
#include "core/poisoning_lock.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kelvanor {

inline constexpr std::uint64_t kPreparedLifetimeMs = 900'000; // 15 minutes
inline constexpr std::uint64_t kApprovalLifetimeMs = 120'000; // 2 minutes
inline constexpr std::size_t kMaxPreparedContributions = 16;

inline constexpr std::string_view kCommonsLockUnavailableText =
    "Verrou Benchmark Commons indisponible.";
inline constexpr std::string_view kNetworkOperationRunningText =
    "Une operation reseau Benchmark Commons est deja en cours.";
inline constexpr std::string_view kLocalRevocationBlockedText =
    "Une operation reseau Benchmark Commons est en cours.";
inline constexpr std::string_view kRevocationNotInitiatedText =
    "Revocation serveur non initiee par l'interface native.";

// `at_ms` plus `delay_ms`, stopping at the largest time instead of wrapping.
inline std::uint64_t later_ms(std::uint64_t at_ms, std::uint64_t delay_ms) {
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
    return at_ms > kLast - delay_ms ? kLast : at_ms + delay_ms;
}

enum class PreviewStage { awaiting_human, approved, exported };

struct PreparedContribution {
    std::string request_id; // "bcr-" + 24 lower-case hex digits
    std::string contribution_id;
    std::string document_sha256;
    std::string observation_sha256;
    std::string plan_sha256;
    std::string destination; // "app_data" or "downloads"
    std::uint64_t created_at_ms = 0;
    std::uint64_t expires_at_ms = 0;
    std::optional<std::uint64_t> approved_at_ms;
    std::optional<std::uint64_t> approval_expires_at_ms;
    PreviewStage stage = PreviewStage::awaiting_human;
    json contribution; // frozen at prepare; the export writes it unchanged
};

// "exported", "expired", "approved" or "awaiting_human", in that order of
// precedence.
std::string contribution_view_state(const PreparedContribution& entry, std::uint64_t now_ms);

// The preview as every answer shows it, with its derived state at `now_ms`.
json commons_preview_view(const PreparedContribution& entry, std::uint64_t now_ms);

struct CommonsWork {
    std::unordered_map<std::string, PreparedContribution> prepared_contributions;
    std::unordered_set<std::string> network_operations;
};

// Drops lapsed entries (expired, or approved without a live approval), then
// the oldest by creation time beyond 16; exported entries count for the cap.
void prune_prepared_contributions(CommonsWork& work, std::uint64_t now_ms);

// Inserts a fresh preview (replacing one under the same id), then prunes.
void insert_prepared_contribution(CommonsWork& work, PreparedContribution entry,
                                  std::uint64_t now_ms);

// Network revocation, before its call: refused while one runs for the id.
Result<void> begin_network_operation(CommonsWork& work, const std::string& contribution_id);
// After the call: the answer may be stored only while the id is still there.
Result<void> check_network_answer_allowed(const CommonsWork& work,
                                          const std::string& contribution_id);
// Local revocation: refused while a network call runs for the id.
Result<void> check_local_revocation_allowed(const CommonsWork& work,
                                            const std::string& contribution_id);

class BenchmarkCommonsState {
  public:
    using Clock = std::function<std::uint64_t()>;
    BenchmarkCommonsState() : clock_([] { return now_ms(); }) {}
    // Tests move time by hand.
    explicit BenchmarkCommonsState(Clock clock) : clock_(std::move(clock)) {}

    std::uint64_t now() const { return clock_(); }

    // Runs `fn(CommonsWork&)` under the lock; the broken-lock text otherwise.
    template <class F> auto with_lock(F&& fn) -> Result<std::invoke_result_t<F, CommonsWork&>> {
        auto out = work_.with_lock(std::forward<F>(fn));
        if (!out)
            return fail(std::string(kCommonsLockUnavailableText));
        if constexpr (std::is_void_v<std::invoke_result_t<F, CommonsWork&>>)
            return {};
        else
            return std::move(*out);
    }
    // The same for a body that answers a Result itself: one level of Result.
    template <class F> auto locked(F&& fn) -> std::invoke_result_t<F, CommonsWork&> {
        auto out = work_.with_lock(std::forward<F>(fn));
        if (!out)
            return fail(std::string(kCommonsLockUnavailableText));
        return std::move(*out);
    }
    void mark_broken() { work_.mark_broken(); }

  private:
    Clock clock_;
    PoisoningLock<CommonsWork> work_;
};

// Removes a network operation's id when the operation ends, whatever the
// outcome; the answer was stored (or refused) before this runs.
class NetworkOperationScope {
  public:
    NetworkOperationScope(std::shared_ptr<BenchmarkCommonsState> state, std::string id)
        : state_(std::move(state)), id_(std::move(id)) {}
    ~NetworkOperationScope();
    NetworkOperationScope(const NetworkOperationScope&) = delete;
    NetworkOperationScope& operator=(const NetworkOperationScope&) = delete;

  private:
    std::shared_ptr<BenchmarkCommonsState> state_;
    std::string id_;
};

} // namespace kelvanor
