/*
 * Exercises the receipt validator on altered copies of one receipt made by the real builder, and
 * compares the exact error text, an empty one meaning accepted. The shape test adds, removes or
 * replaces members. The value test goes through expect_resealed, which gives each altered copy a
 * matching digest, while the digest test leaves the old digest in place or damages it on purpose.
 */
#include "tolvenar_stack_arena/tolvenar_finish_review_check.hpp"

#include "core/canonical_json.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"
#include "tolvenar_stack_arena/tolvenar_finish_review_fixture.hpp"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// Built once with a fixed time and shared by all the tests, so the digest is the same at each use.
// It is const: a test copies it before changing anything.
const json& receipt() {
    static const json built = *build_finish_review(test::finish_request(), 1'785'000'100'000);
    return built;
}

// A change to the receipt and the text expected after it, empty when the receipt must still be
// accepted. The change is applied twice to the same document, so it has to give the same result
// the second time: assign a value, do not append or toggle.
struct Mutation {
    const char* name;
    std::function<void(json&)> change;
    std::string error;
};

// Each change is sealed again, so only the rule under test can refuse it.
// Sealing turns integral floats into integers, so the change is made once
// more on the sealed copy: 51.0 then stays, over a digest that matches.
void expect_resealed(const std::vector<Mutation>& cases) {
    for (const auto& c : cases) {
        json document = receipt();
        c.change(document);
        // A failed seal ends the whole function, so the cases after it are not run; a wrong error
        // text below lets the loop go on.
        ASSERT_TRUE(seal_stack_document(document).has_value()) << c.name;
        c.change(document);
        EXPECT_EQ(test::error_of(validate_tolvenar_stack_finish_review(document)), c.error)
            << c.name;
    }
}

// Goes through the eight objects with the label each one has in the error texts; a label changed
// in the validator's table must be changed here too.
TEST(FinishReviewCheck, ShapeOfEachObject) {
    const std::vector<std::pair<const char*, const char*>> objects = {
        {"", "recu de finition"},
        {"/source_ref", "source de finition"},
        {"/assessment", "evaluation de finition"},
        {"/assessment/scale", "echelle de finition"},
        {"/assessment/axes", "axes de finition"},
        {"/consequences", "consequences de finition"},
        {"/security", "securite de finition"},
        {"/integrity", "integrite de finition"},
    };
    for (const auto& [pointer, label] : objects) {
        // One member added, every other rule still holding.
        json added = receipt();
        // The added value is false on purpose: in the consequences and security objects the flag
        // rule would accept it, so the exact member set is what refuses it. An empty pointer
        // addresses the document itself.
        added[json::json_pointer(pointer)]["extra"] = false;
        EXPECT_EQ(test::error_of(validate_tolvenar_stack_finish_review(added)),
                  std::string("Champs ") + label + " inattendus.")
            << pointer;
        // The root is left out here because other kinds of document are tried in its place after
        // the loop: an array, a text and a null.
        if (*pointer == '\0')
            continue;
        json replaced = receipt();
        replaced[json::json_pointer(pointer)] = false;
        EXPECT_EQ(test::error_of(validate_tolvenar_stack_finish_review(replaced)),
                  std::string("Objet ") + label + " absent.")
            << pointer;
    }
    for (const json& not_a_receipt : {json::array(), json("tvsfr-"), json(nullptr)})
        EXPECT_EQ(test::error_of(validate_tolvenar_stack_finish_review(not_a_receipt)),
                  "Objet recu de finition absent.");
    // A text in place of an object is refused like the false used in the loop, even when it is a
    // word the receipt uses elsewhere.
    json text = receipt();
    text["assessment"] = "polished";
    EXPECT_EQ(test::error_of(validate_tolvenar_stack_finish_review(text)),
              "Objet evaluation de finition absent.");
    // A missing security member reads as a changed set, before any value.
    json short_security = receipt();
    short_security["security"].erase("network_used");
    // A second fault, this one in a value of the root. The expected text names the security
    // object, which shows that no value is judged until the last shapes have been looked at.
    short_security["schema"] = "autre";
    EXPECT_EQ(test::error_of(validate_tolvenar_stack_finish_review(short_security)),
              "Champs securite de finition inattendus.");
}

TEST(FinishReviewCheck, ValueRules) {
    // All the value rules answer with this one text, so a case cannot show which rule refused it.
    // Each case therefore has to break a single rule and keep the others true.
    const std::string misleading = "Recu de finition Tolvenar trompeur.";
    // The accepted cases mark where the rules stop: the 24 characters after the review id's prefix
    // need not be hexadecimal, plan_id may be null, and a run id may be its prefix alone. The
    // length is exact, though: the prefix's 6 characters plus 25 make 31 and are refused.
    expect_resealed({
        {"as built", [](json&) {}, ""},
        {"checks passed 51.0", [](json& d) { d["source_ref"]["objective_checks_passed"] = 51.0; },
         misleading},
        {"checks total 50", [](json& d) { d["source_ref"]["objective_checks_total"] = 50; },
         misleading},
        {"recorded at 0", [](json& d) { d["recorded_at_ms"] = 0; }, misleading},
        {"recorded at -1", [](json& d) { d["recorded_at_ms"] = -1; }, misleading},
        {"older contract", [](json& d) { d["contract_version"] = "2026-07-28"; }, misleading},
        {"mixed task pair",
         [](json& d) {
             // Both members are set, so the case does not depend on which task the fixture uses.
             d["source_ref"]["task_id"] = "vodavo-dizu-repair-v1";
             d["source_ref"]["task_family"] = "greenfield_browser_game";
         },
         misleading},
        {"the repair pair",
         [](json& d) {
             // The same id as in the case before, now with its own family, and accepted: it was
             // the pairing that was refused there, not the id.
             d["source_ref"]["task_id"] = "vodavo-dizu-repair-v1";
             d["source_ref"]["task_family"] = "maintenance_browser_game";
         },
         ""},
        {"review id of non-hex", [](json& d) { d["review_id"] = "tvsfr-" + std::string(24, 'z'); },
         ""},
        {"review id 31 bytes", [](json& d) { d["review_id"] = "tvsfr-" + std::string(25, 'a'); },
         misleading},
        {"plan id null", [](json& d) { d["source_ref"]["plan_id"] = nullptr; }, ""},
        {"run id prefix alone", [](json& d) { d["source_ref"]["run_id"] = "tvsr-"; }, ""},
        {"run id of another kind", [](json& d) { d["source_ref"]["run_id"] = "tvsf-1"; },
         misleading},
        {"plan digest 63", [](json& d) { d["source_ref"]["plan_digest"] = std::string(63, 'a'); },
         misleading},
        {"benchmark", [](json& d) { d["source_ref"]["benchmark_id"] = "vodavo-dizu-v2"; },
         misleading},
        {"grade changed", [](json& d) { d["assessment"]["axes"]["desktop_finish"] = 4; },
         misleading},
        {"grade 5 with mean and band kept true",
         [](json& d) {
             // The grades add up to 5 + 3 + 3 + 3 + 2 = 16, which gives the 32 and the "polished"
             // already in the receipt. Mean and band stay right, so only the limit of 4 on each
             // axis can refuse it.
             d["assessment"]["axes"] = {{"visual_coherence", 5},
                                        {"interaction_clarity", 3},
                                        {"desktop_finish", 3},
                                        {"mobile_finish", 3},
                                        {"perceived_responsiveness", 2}};
         },
         misleading},
        {"grade 4.0", [](json& d) { d["assessment"]["axes"]["perceived_responsiveness"] = 4.0; },
         misleading},
        {"band", [](json& d) { d["assessment"]["owner_finish_band"] = "excellent"; }, misleading},
        {"scale maximum 5", [](json& d) { d["assessment"]["scale"]["maximum"] = 5; }, misleading},
        {"blind", [](json& d) { d["assessment"]["blind_review"] = true; }, misleading},
        {"mobile unchecked", [](json& d) { d["assessment"]["mobile_checked"] = false; },
         misleading},
        {"winner", [](json& d) { d["consequences"]["winner_declared"] = true; }, misleading},
        {"consequence null", [](json& d) { d["consequences"]["pareto_eligible"] = nullptr; },
         misleading},
        {"no native confirmation",
         [](json& d) { d["security"]["native_confirmation_recorded"] = false; }, misleading},
        {"network used", [](json& d) { d["security"]["network_used"] = true; }, misleading},
    });
}

// Covers what the digest pass alone decides, and its place after the value rules. The copies are
// not sealed again, unlike those of the value test.
TEST(FinishReviewCheck, TheDigest) {
    // A grade changed with its mean and band put right is caught only here.
    json regraded = receipt();
    // The grade goes from 4 to 3, so the sum falls from 16 to 15 and the mean from 32 to 30, the
    // lowest that is still "polished". Every value rule holds, but the digest is that of the old
    // grades.
    regraded["assessment"]["axes"]["perceived_responsiveness"] = 3;
    regraded["assessment"]["owner_finish_mean_tenths"] = 30;
    regraded["assessment"]["owner_finish_band"] = "polished";
    EXPECT_EQ(test::error_of(validate_tolvenar_stack_finish_review(regraded)),
              "Empreinte de finition incoherente.");

    std::string digest = receipt()["integrity"]["digest"];
    json short_digest = receipt();
    // With one character gone, 63 are left, which is no SHA-256 text; it is reported as an absent
    // digest and not as a wrong one.
    short_digest["integrity"]["digest"] = digest.substr(1);
    EXPECT_EQ(test::error_of(validate_tolvenar_stack_finish_review(short_digest)),
              "Empreinte de finition absente.");
    // The same digest in capitals has the right length but is refused as a mismatch, so the
    // comparison depends on case. The lambda takes an unsigned char because toupper is undefined
    // for negative values.
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    json upper = receipt();
    upper["integrity"]["digest"] = digest;
    EXPECT_EQ(test::error_of(validate_tolvenar_stack_finish_review(upper)),
              "Empreinte de finition incoherente.");
    // A value rule wins over a wrong digest.
    json both = receipt();
    // Two faults at once: "x" would fail the digest pass, but the value pass comes first and its
    // text is the one returned.
    both["integrity"]["kind"] = "signature";
    both["integrity"]["digest"] = "x";
    EXPECT_EQ(test::error_of(validate_tolvenar_stack_finish_review(both)),
              "Recu de finition Tolvenar trompeur.");
    // As the page hands it back, parsed from text: unchanged and valid.
    EXPECT_EQ(test::error_of(validate_tolvenar_stack_finish_review(json::parse(receipt().dump()))),
              "");
}

} // namespace
} // namespace kelvanor
