#pragma once
// Table helpers for the claims arms' tests: a fixture changed per row, run
// through an arm with an accepting owner.
#include "evidence/owner_fixtures_test.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelvanor::test {

struct ArmRefusal {
    const char* name;
    std::function<void(json&)> change;
    std::string expected;
};

inline void expect_arm_refusals(EvidenceClaimsArmOf arm, const std::string& fixture,
                                const std::vector<ArmRefusal>& cases,
                                OwnerSeal seal = OwnerSeal::shared) {
    for (const auto& c : cases) {
        const auto result = arm(accepting_owner(), owner_document(fixture, c.change, seal));
        EXPECT_EQ(result ? std::string("accepted") : result.error(), c.expected) << c.name;
    }
}

// The arm's result for the changed fixture; `expected` leaves out the source
// digest, which must be the fixture's own declared digest.
inline void expect_arm_result(EvidenceClaimsArmOf arm, const std::string& fixture, json expected,
                              const std::function<void(json&)>& change = {},
                              OwnerSeal seal = OwnerSeal::shared) {
    const json source = owner_document(fixture, change, seal);
    const auto result = arm(accepting_owner(), source);
    ASSERT_TRUE(result.has_value()) << result.error();
    expected["source_integrity_sha256"] = source["integrity"]["digest"];
    EXPECT_EQ(*result, expected);
}

// The arm's result for the changed fixture, which must be accepted.
inline json arm_result(EvidenceClaimsArmOf arm, const std::string& fixture,
                       const std::function<void(json&)>& change,
                       OwnerSeal seal = OwnerSeal::shared) {
    const auto result = arm(accepting_owner(), owner_document(fixture, change, seal));
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
    return result ? *result : json();
}

} // namespace kelvanor::test
