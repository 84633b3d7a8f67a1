#pragma once
// Which hidden suite a stack plan was sealed against, read once from the
// plan's `hidden_suite_ref` block and, in the same shape, from the public
// receipt of the suite sealed now, so that every comparison of the two is
// made on the same fields.
#include "core/json_reader.hpp"
#include "tolvenar/hidden_suite_vault.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvanor {

// A member that does not hold a value of its kind (a text, a non-negative
// integer) reads as nothing; two sides that both hold nothing agree.
struct StackSuiteRef {
    std::optional<std::string> suite_id;
    std::optional<std::string> suite_digest;
    std::optional<std::string> receipt_digest;
    std::optional<std::uint64_t> hidden_seeds_total;
    std::optional<std::uint64_t> private_checks_total;
    friend bool operator==(const StackSuiteRef&, const StackSuiteRef&) = default;
};

struct PlanSuiteRef {
    std::optional<std::string> status; // "locally_sealed" for a plan sealed against a suite
    StackSuiteRef suite;
};

PlanSuiteRef read_plan_suite_ref(const json& plan);

// The receipt's own members, its integrity digest as the receipt digest.
StackSuiteRef read_receipt_suite_ref(const json& receipt);

// The suite a run loaded, in the same shape.
StackSuiteRef loaded_suite_ref(const HiddenSuiteRunInputs& suite);

} // namespace kelvanor
