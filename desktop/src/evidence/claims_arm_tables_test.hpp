#pragma once
// Table helpers for the claims arms' tests: a fixture changed per row, run
// through an arm with an accepting owner or through its reader.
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

// An owner's document changed by `change` must read as `holds` says: a
// reader's rows pair a twin whose value changed only in type or shape with
// the plain fixture.
struct ReadCase {
    const char* name;
    std::function<void(json&)> change;
    std::function<bool(const json& source)> holds;
};

inline void expect_reads(const std::string& fixture, const std::vector<ReadCase>& cases,
                         OwnerSeal seal = OwnerSeal::shared) {
    for (const auto& c : cases)
        EXPECT_TRUE(c.holds(owner_document(fixture, c.change, seal))) << c.name;
}

} // namespace kelvanor::test
