/*
 * Decides when prepared contributions lapse, derives the state shown for them, and tracks which
 * ids have a network call under way. The functions that receive CommonsWork take no lock, so a
 * caller runs them inside with_lock or locked; the scope's destructor takes the lock itself. A
 * network revocation marks its id, makes its call, checks that the id is still marked before
 * storing the answer, and clears it when the scope ends. Local revocation is refused for as long
 * as the mark stands.
 */
#include "commons/commons_state.hpp"

#include <algorithm>
#include <tuple>
#include <vector>

namespace kelvanor {

namespace {

// True exactly when contribution_view_state would answer "expired", so change the two together.
// Deadlines are exclusive: an entry has lapsed at the very millisecond of expires_at_ms. An
// approved entry without an approval deadline counts as lapsed.
bool lapsed(const PreparedContribution& entry, std::uint64_t now_ms) {
    if (entry.stage == PreviewStage::exported)
        return false;
    if (now_ms >= entry.expires_at_ms)
        return true;
    return entry.stage == PreviewStage::approved &&
           (!entry.approval_expires_at_ms || now_ms >= *entry.approval_expires_at_ms);
}

} // namespace

std::string contribution_view_state(const PreparedContribution& entry, std::uint64_t now_ms) {
    if (entry.stage == PreviewStage::exported)
        return "exported";
    if (now_ms >= entry.expires_at_ms)
        return "expired";
    if (entry.stage == PreviewStage::approved)
        return entry.approval_expires_at_ms && now_ms < *entry.approval_expires_at_ms ? "approved"
                                                                                      : "expired";
    return "awaiting_human";
}

json commons_preview_view(const PreparedContribution& entry, std::uint64_t now_ms) {
    const auto optional_time = [](const std::optional<std::uint64_t>& value) {
        return value ? json(*value) : json(nullptr);
    };
    return {
        {"request_id", entry.request_id},
        {"contribution_id", entry.contribution_id},
        {"state", contribution_view_state(entry, now_ms)},
        {"document_sha256", entry.document_sha256},
        {"observation_sha256", entry.observation_sha256},
        {"plan_sha256", entry.plan_sha256},
        {"destination", entry.destination},
        {"created_at_ms", entry.created_at_ms},
        {"expires_at_ms", entry.expires_at_ms},
        {"approved_at_ms", optional_time(entry.approved_at_ms)},
        {"approval_expires_at_ms", optional_time(entry.approval_expires_at_ms)},
        {"contribution", entry.contribution},
    };
}

void prune_prepared_contributions(CommonsWork& work, std::uint64_t now_ms) {
    auto& entries = work.prepared_contributions;
    std::erase_if(entries, [&](const auto& item) { return lapsed(item.second, now_ms); });
    if (entries.size() <= kMaxPreparedContributions)
        return;
    std::vector<const PreparedContribution*> by_age;
    for (const auto& [id, entry] : entries)
        by_age.push_back(&entry);
    // Ties broken by request id so the same state always prunes the same way.
    std::sort(by_age.begin(), by_age.end(), [](const auto* a, const auto* b) {
        return std::tie(a->created_at_ms, a->request_id) <
               std::tie(b->created_at_ms, b->request_id);
    });
    std::vector<std::string> oldest;
    // Adding the cap to i avoids an unsigned subtraction. With 18 entries, i takes 0 and 1, so the
    // two oldest go. The ids are copied first because each erase destroys the entry that holds its
    // request_id.
    for (std::size_t i = 0; i + kMaxPreparedContributions < by_age.size(); ++i)
        oldest.push_back(by_age[i]->request_id);
    for (const auto& id : oldest)
        entries.erase(id);
}

void insert_prepared_contribution(CommonsWork& work, PreparedContribution entry,
                                  std::uint64_t now_ms) {
    entry.stage = PreviewStage::awaiting_human;
    // Copied before the entry is moved, so the map key and the stored request_id stay equal;
    // pruning erases by request_id and relies on that.
    std::string id = entry.request_id;
    work.prepared_contributions.insert_or_assign(std::move(id), std::move(entry));
    // The new entry is not exempt: it goes too if it has already expired, or if it is the oldest
    // of a map over the cap.
    prune_prepared_contributions(work, now_ms);
}

Result<void> begin_network_operation(CommonsWork& work, const std::string& contribution_id) {
    // The insert tests and marks in one step; its second member is false when the id was already
    // there. Other ids are unaffected.
    if (!work.network_operations.insert(contribution_id).second)
        return fail(std::string(kNetworkOperationRunningText));
    return {};
}

Result<void> check_network_answer_allowed(const CommonsWork& work,
                                          const std::string& contribution_id) {
    if (!work.network_operations.contains(contribution_id))
        return fail(std::string(kRevocationNotInitiatedText));
    return {};
}

Result<void> check_local_revocation_allowed(const CommonsWork& work,
                                            const std::string& contribution_id) {
    if (work.network_operations.contains(contribution_id))
        return fail(std::string(kLocalRevocationBlockedText));
    return {};
}

NetworkOperationScope::~NetworkOperationScope() {
    // Erasing an id that is already gone does nothing, and a lock failure is dropped because a
    // destructor has no way to report it.
    if (state_)
        (void)state_->with_lock([&](CommonsWork& work) { work.network_operations.erase(id_); });
}

} // namespace kelvanor
