/*
 * Checks the state names, the pruning rules, the revocation guards and the broken lock, mostly
 * with hand-picked times passed as arguments. The pruning and view tests work on plain values
 * without a lock, while the last two go through BenchmarkCommonsState. Two helpers build entries
 * whose deadlines follow from the lifetimes in the header, so the cases can sit exactly on a
 * boundary.
 */
#include "commons/commons_state.hpp"

#include <gtest/gtest.h>
#include <set>

namespace kelvanor {
namespace {

PreparedContribution prepared(const std::string& id, std::uint64_t created) {
    PreparedContribution entry;
    entry.request_id = id;
    entry.contribution_id = "c-" + id;
    entry.created_at_ms = created;
    entry.expires_at_ms = created + kPreparedLifetimeMs;
    return entry;
}

// The approval deadline runs from `at`, while the preview deadline still runs from `created`; the
// earlier of the two ends the entry.
PreparedContribution approved(const std::string& id, std::uint64_t created, std::uint64_t at) {
    auto entry = prepared(id, created);
    entry.stage = PreviewStage::approved;
    entry.approved_at_ms = at;
    entry.approval_expires_at_ms = at + kApprovalLifetimeMs;
    return entry;
}

TEST(CommonsState, ViewStateFollowsItsOrderOfPrecedence) {
    auto exported = prepared("e", 0);
    exported.stage = PreviewStage::exported;
    auto lapsed_approval = approved("l", 0, 1000);
    auto no_deadline = approved("n", 0, 1000);
    no_deadline.approval_expires_at_ms.reset();
    struct Case {
        PreparedContribution entry;
        std::uint64_t now;
        const char* state;
    };
    // Both sides of each deadline are tried. A preview created at 0 still waits at 899,999 and is
    // expired at 900,000. An approval given at 1,000 holds at 120,999 and is expired at 121,000,
    // well before its preview's own deadline. The exported entry keeps its state long after both.
    const Case cases[] = {
        {exported, kPreparedLifetimeMs * 10, "exported"},
        {prepared("a", 0), kPreparedLifetimeMs - 1, "awaiting_human"},
        {prepared("a", 0), kPreparedLifetimeMs, "expired"},
        {approved("p", 0, 1000), 1000 + kApprovalLifetimeMs - 1, "approved"},
        {lapsed_approval, 1000 + kApprovalLifetimeMs, "expired"},
        {no_deadline, 2000, "expired"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(contribution_view_state(c.entry, c.now), c.state) << c.entry.request_id;
}

TEST(CommonsState, PruneDropsLapsedEntriesButKeepsExportedOnes) {
    CommonsWork work;
    auto exported = approved("exported", 0, 10);
    exported.stage = PreviewStage::exported;
    exported.approval_expires_at_ms.reset();
    // At 900,000 "old" meets its deadline exactly and goes. "lapsed" goes because its approval
    // ended at 720,000, although its preview would run to 1,400,000. "live" has an approval until
    // 1,010,000, and "fresh" lasts until 1,700,000. "exported" stays despite an expired preview
    // and no approval deadline.
    for (auto entry :
         {prepared("fresh", 800'000), prepared("old", 0), approved("lapsed", 500'000, 600'000),
          approved("live", 850'000, 890'000), exported})
        work.prepared_contributions.emplace(entry.request_id, entry);
    prune_prepared_contributions(work, 900'000);
    std::set<std::string> left;
    for (const auto& [id, entry] : work.prepared_contributions)
        left.insert(id);
    EXPECT_EQ(left, (std::set<std::string>{"fresh", "live", "exported"}));
}

TEST(CommonsState, TheSeventeenthPreviewRemovesTheOldestEvenWhenExported) {
    CommonsWork work;
    auto oldest = prepared("r00", 0);
    oldest.stage = PreviewStage::exported;
    work.prepared_contributions.emplace("r00", oldest);
    // Creation times 10 to 150 are all later than that of r00, and together with it they make 16
    // entries, so nothing is pruned yet.
    for (int i = 1; i <= 15; ++i)
        insert_prepared_contribution(work, prepared("r" + std::to_string(100 + i), i * 10), 200);
    EXPECT_EQ(work.prepared_contributions.size(), 16u);
    // At 600 no deadline has passed, so only the cap can remove an entry here.
    insert_prepared_contribution(work, prepared("new", 500), 600);
    EXPECT_EQ(work.prepared_contributions.size(), 16u);
    EXPECT_FALSE(work.prepared_contributions.contains("r00"));
    EXPECT_TRUE(work.prepared_contributions.contains("new"));
}

TEST(CommonsState, NetworkOperationsGuardRevocations) {
    auto state = std::make_shared<BenchmarkCommonsState>();
    auto begin = [&] {
        // with_lock wraps the function's own Result in a second one; the star removes the outer
        // layer and leaves the guard's answer.
        return *state->with_lock([](CommonsWork& w) { return begin_network_operation(w, "c1"); });
    };
    {
        // The id is marked before the scope exists. A scope built after a refused begin would
        // clear the mark of the call that is still running.
        ASSERT_TRUE(begin());
        NetworkOperationScope scope(state, "c1");
        EXPECT_EQ(begin(), Result<void>(std::unexpected(std::string(
                               "Une operation reseau Benchmark Commons est deja en cours."))));
        auto local = *state->with_lock(
            [](CommonsWork& w) { return check_local_revocation_allowed(w, "c1"); });
        EXPECT_EQ(local.error(), "Une operation reseau Benchmark Commons est en cours.");
        EXPECT_TRUE(*state->with_lock(
            [](CommonsWork& w) { return check_network_answer_allowed(w, "c1"); }));
        // A pseudonym rotation or another path dropped the id meanwhile.
        (void)state->with_lock([](CommonsWork& w) { w.network_operations.clear(); });
        auto answer =
            *state->with_lock([](CommonsWork& w) { return check_network_answer_allowed(w, "c1"); });
        EXPECT_EQ(answer.error(), "Revocation serveur non initiee par l'interface native.");
        // Works again because the set was cleared, and puts the id back so that the scope's
        // destructor has something to remove.
        ASSERT_TRUE(begin());
    }
    // The scope removed the id whatever happened inside.
    EXPECT_TRUE(*state->with_lock([](CommonsWork& w) { return w.network_operations.empty(); }));
}

TEST(CommonsState, AnExceptionUnderTheLockBreaksItForGood) {
    BenchmarkCommonsState state;
    // The exception must reach the caller unchanged, and afterwards even a harmless body gets the
    // lock error instead of running on state that may be half changed.
    EXPECT_THROW((void)state.with_lock([](CommonsWork&) -> int { throw std::bad_alloc(); }),
                 std::bad_alloc);
    auto later = state.with_lock([](CommonsWork& w) { return w.prepared_contributions.size(); });
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error(), "Verrou Benchmark Commons indisponible.");
}

} // namespace
} // namespace kelvanor
