/*
 * Runs the validators of contributions, receipts, server receipts and revocations against tables
 * of changed documents. Each table starts from a valid document; run_cases copies it, applies one
 * case's change, seals it again if asked, and compares the validator's text. The order of the
 * checks is part of what is tested, because a document with two faults must report the one checked
 * first. Separate tests cover the sealing helpers, the binding of a receipt to its export, and the
 * digest a server receipt declares.
 */
#include "commons/commons_documents.hpp"

#include "commons/commons_fixtures_test.hpp"
#include "commons/commons_receipt.hpp"
#include "commons/commons_revocation.hpp"
#include "commons/commons_server_receipts.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::kNow;

// One change to a valid document, whether it is sealed again afterwards, and
// the check's answer ("" for a pass).
struct DocumentCase {
    const char* name;
    std::function<void(json&)> change;
    // Without a new seal, a change to a sealed document stops at the digest check. True carries
    // the change past it, so that a later check has to find it.
    bool reseal;
    std::string expected;
};

// The return type must stay void, since ASSERT_TRUE leaves the function with a plain return. A
// failed seal therefore skips the remaining cases of the table but not the rest of the calling
// test.
void run_cases(const json& valid, const std::vector<DocumentCase>& cases,
               const std::function<Result<std::string>(const json&)>& check) {
    for (const auto& c : cases) {
        // Cases work on their own copy, so their order does not matter.
        json document = valid;
        c.change(document);
        if (c.reseal) {
            ASSERT_TRUE(seal_commons_document(document)) << c.name;
        }
        const auto outcome = check(document);
        if (c.expected.empty()) {
            // The streamed part is evaluated only when the expectation fails, so error() is not
            // asked of a successful result.
            EXPECT_TRUE(outcome.has_value()) << c.name << ": " << outcome.error();
        } else {
            // An unexpected success is written as "pass", so it shows up as a mismatch with the
            // expected text.
            EXPECT_EQ(outcome.has_value() ? std::string("pass") : outcome.error(), c.expected)
                << c.name;
        }
    }
}

TEST(CommonsContribution, ValidatorTable) {
    const json valid = test::commons_contribution().document;
    // Upper-case hex has the right form but is not the computed text. The answer is therefore
    // "incoherente", a mismatch, and not "absente", which is kept for a digest that is missing or
    // of the wrong length.
    const std::string upper_digest = test::upper_case(valid["integrity"]["digest"]);
    const std::string non_conforming = "Contribution Benchmark Commons non conforme.";
    // The cases follow the validator's order: schema, digest, structure, privacy, forbidden names.
    // Those aimed at the last three are sealed again, as their changes would otherwise end in a
    // digest mismatch.
    const std::vector<DocumentCase> cases = {
        {"valid", [](json&) {}, false, ""},
        {"unknown member",
         [](json& d) {
             // The inner braces make the object {"any": 1}. A member the validator does not know
             // is accepted once the document is sealed over it.
             d["extra"] = {{"any", 1}};
         },
         true, ""},
        {"schema", [](json& d) { d["schema"] = "kelvanor.benchmark_commons.contribution.v2"; },
         false, "Schema de contribution invalide."},
        {"not an object", [](json& d) { d = json::array(); }, false,
         "Schema de contribution invalide."},
        {"digest missing", [](json& d) { d["integrity"].erase("digest"); }, false,
         "Empreinte de contribution absente."},
        {"digest 63", [](json& d) { d["integrity"]["digest"] = std::string(63, 'a'); }, false,
         "Empreinte de contribution absente."},
        {"upper-case digest", [&](json& d) { d["integrity"]["digest"] = upper_digest; }, false,
         "Empreinte de contribution incoherente."},
        {"limits changed unsealed", [](json& d) { d["limits"][2] = "x"; }, false,
         "Empreinte de contribution incoherente."},
        {"field test proof resealed", [](json& d) { d["proof"]["field_test_proof"] = true; }, true,
         non_conforming},
        {"community absent", [](json& d) { d["proof"].erase("community_verified"); }, true,
         non_conforming},
        {"community null", [](json& d) { d["proof"]["community_verified"] = nullptr; }, true,
         non_conforming},
        {"community string", [](json& d) { d["proof"]["community_verified"] = "false"; }, true,
         non_conforming},
        {"id of 26", [](json& d) { d["contribution_id"] = "bc-" + std::string(23, 'f'); }, true,
         non_conforming},
        {"id of 28", [](json& d) { d["contribution_id"] = "bc-" + std::string(25, 'f'); }, true,
         non_conforming},
        {"id any 24 characters",
         [](json& d) { d["contribution_id"] = "bc-" + std::string(24, 'Z'); }, true, ""},
        {"pseudonym form", [](json& d) { d["contributor"]["pseudonym"] = "anon-short"; }, true,
         non_conforming},
        {"prompt included", [](json& d) { d["observation"]["protocol"]["prompt_included"] = true; },
         true, non_conforming},
        {"privacy missing", [](json& d) { d.erase("privacy"); }, true,
         "Bloc confidentialite Benchmark Commons absent."},
        {"privacy not an object", [](json& d) { d["privacy"] = true; }, true,
         "Garantie de confidentialite prompt_included invalide."},
        {"two bad flags report the first in order",
         [](json& d) {
             // The list of flags decides which fault is reported, not the order of the changes:
             // hostname_included stands fifth in kCommonsPrivacyFlags and network_sent last.
             d["privacy"]["network_sent"] = true;
             d["privacy"]["hostname_included"] = nullptr;
         },
         true, "Garantie de confidentialite hostname_included invalide."},
        {"path as a value", [](json& d) { d["observation"]["hardware"]["gpu_vendor"] = "path"; },
         true, "Champ interdit dans la contribution: \"path\"."},
        {"forbidden key in order",
         [](json& d) {
             // Both names are forbidden, and raw_scan is reported because it stands second in the
             // list of names while hostname stands sixth. Where they lie in the document plays no
             // part.
             d["observation"]["hostname"] = "pc";
             d["raw_scan"] = nullptr;
         },
         true, "Champ interdit dans la contribution: \"raw_scan\"."},
        {"key beginning with a forbidden name",
         [](json& d) { d["observation"]["prompt_tokens"] = 1; }, true, ""},
    };
    run_cases(valid, cases, validate_commons_contribution);
    EXPECT_EQ(validate_commons_contribution(valid).value(), valid["integrity"]["digest"]);
}

TEST(CommonsDocuments, SealingAndHelpers) {
    json document = test::commons_contribution().document;
    const std::string digest = document["integrity"]["digest"];
    // Sealing an unchanged document again gives the same digest, which shows that the old
    // integrity block does not enter the new one.
    EXPECT_EQ(seal_commons_document(document).value(), digest);
    json array = json::array();
    EXPECT_EQ(seal_commons_document(array).error(), "Document Benchmark Commons invalide.");

    EXPECT_EQ(commons_random_hex(0), "");
    // Twelve bytes give 24 hex digits. The prefix check accepts either case, so lower case needs
    // the search that follows.
    const std::string hex = commons_random_hex(12);
    EXPECT_TRUE(is_prefixed_hex(hex, "", 24));
    EXPECT_EQ(hex.find_first_of("ABCDEF"), std::string::npos);

    // The pair {"a", "c"} has the right count but a wrong name, so comparing sizes alone would
    // accept it. The array holds the same two strings and is still refused for not being an
    // object.
    const json object = {{"a", 1}, {"b", 2}};
    EXPECT_TRUE(commons_object_has_exact_keys(object, {"a", "b"}));
    EXPECT_FALSE(commons_object_has_exact_keys(object, {"a"}));
    EXPECT_FALSE(commons_object_has_exact_keys(object, {"a", "b", "c"}));
    EXPECT_FALSE(commons_object_has_exact_keys(object, {"a", "c"}));
    EXPECT_FALSE(commons_object_has_exact_keys(json::array({"a", "b"}), {"a", "b"}));
}

// Builds a receipt from fixed facts in which only the action varies, so two calls with the same
// action can be compared. A refused build becomes a JSON null here.
json export_receipt(std::string action = "export") {
    return build_commons_receipt(
               {std::move(action), "bc-" + std::string(24, '1'), std::string(64, '2'),
                std::string(64, '3'), "app_data",
                "kelvanor-benchmark-contribution-bc-111111111111111111111111.json", kNow, false})
        .value_or(json());
}

TEST(CommonsReceipt, ValidatorTable) {
    const json valid = export_receipt();
    // The action decides the status of the human decision: an export is recorded as approved, a
    // revoke as revoked.
    EXPECT_EQ(valid["human_decision"]["status"], "explicitly_approved_in_native_ui");
    EXPECT_EQ(valid["file"]["deleted"], false);
    EXPECT_EQ(export_receipt("revoke")["human_decision"]["status"],
              "explicitly_revoked_in_native_ui");
    // The short id is not what is refused, since the table below accepts even a bare "bc-". The
    // cause is the action, which is neither export nor revoke.
    EXPECT_EQ(build_commons_receipt({"delete", "bc-1", std::string(64, '2'), std::string(64, '3'),
                                     "app_data", "f", kNow, false})
                  .error(),
              "Recu Benchmark Commons non conforme.");
    const std::string non_conforming = "Recu Benchmark Commons non conforme.";
    // Action and status are tested as a pair. Changing either one alone gives two words that are
    // valid by themselves but do not belong together, and the sealed document is still refused.
    const std::vector<DocumentCase> cases = {
        {"valid", [](json&) {}, false, ""},
        {"schema", [](json& d) { d["schema"] = "x"; }, false,
         "Schema du recu Benchmark Commons invalide."},
        {"changed unsealed", [](json& d) { d["recorded_at_ms"] = 1; }, false,
         "Empreinte du recu Benchmark Commons incoherente."},
        {"revoke with approval status", [](json& d) { d["action"] = "revoke"; }, true,
         non_conforming},
        {"export with revocation status",
         [](json& d) { d["human_decision"]["status"] = "explicitly_revoked_in_native_ui"; }, true,
         non_conforming},
        {"native_ui missing", [](json& d) { d["human_decision"].erase("native_ui"); }, true,
         non_conforming},
        {"native_ui false", [](json& d) { d["human_decision"]["native_ui"] = false; }, true,
         non_conforming},
        {"sent true", [](json& d) { d["network"]["sent"] = true; }, true, non_conforming},
        {"bare bc- id", [](json& d) { d["contribution_id"] = "bc-"; }, true, ""},
        {"upper-case observation", [](json& d) { d["observation_sha256"] = std::string(64, 'A'); },
         true, ""},
        {"privacy flag", [](json& d) { d["privacy"]["token_included"] = true; }, true,
         "Garantie de confidentialite token_included invalide."},
    };
    run_cases(valid, cases, validate_commons_receipt);

    // Two times give two ids; the same facts give the same id.
    json later =
        build_commons_receipt({"export", "bc-" + std::string(24, '1'), std::string(64, '2'),
                               std::string(64, '3'), "app_data", "f", kNow + 1, false})
            .value();
    EXPECT_NE(later["receipt_id"], valid["receipt_id"]);
    EXPECT_EQ(export_receipt()["receipt_id"], valid["receipt_id"]);
}

// A receipt belongs to an export only if the action, the three identifiers, the destination and
// the file name agree. The cases alter the expected binding and leave the receipt as it was
// sealed.
TEST(CommonsReceipt, BindingComparesEveryNameByteForByte) {
    const json receipt = export_receipt();
    const std::string id = "bc-" + std::string(24, '1');
    const std::string observation(64, '2'), digest(64, '3');
    const std::string filename = receipt["file"]["filename"];
    const std::string detached = "Recu Benchmark Commons detache de son export.";
    struct Case {
        const char* name;
        CommonsReceiptBinding binding;
        std::string expected;
    };
    // The last letter is replaced and the length kept, ".json" becoming ".jsox", so a comparison
    // that stops early or looks at the length would miss it.
    const std::string other_name = filename.substr(0, filename.size() - 1) + "x";
    const Case cases[] = {
        {"bound", {"export", id, observation, digest, "app_data", filename}, ""},
        {"expected revoke", {"revoke", id, observation, digest, "app_data", filename}, detached},
        {"file name one character off",
         {"export", id, observation, digest, "app_data", other_name},
         detached},
        {"destination untrimmed",
         {"export", id, observation, digest, " app_data", filename},
         detached},
    };
    for (const auto& c : cases) {
        // The destination with a leading blank must not match: unlike the builder's texts, names
        // are not trimmed before they are compared.
        const auto bound = check_commons_receipt_binding(receipt, c.binding);
        EXPECT_EQ(bound ? std::string() : bound.error(), c.expected) << c.name;
    }
    json unsealed = receipt;
    // cases[0] is the binding that matches, so the refusal can only come from the broken seal. The
    // receipt's integrity is checked as well as its names.
    unsealed["network"]["sent"] = true;
    EXPECT_EQ(check_commons_receipt_binding(unsealed, cases[0].binding).error(),
              "Empreinte du recu Benchmark Commons incoherente.");
}

TEST(CommonsServerReceipts, SubmissionAndRevocationTables) {
    const json entry = test::commons_export_entry(test::commons_contribution().document);
    // get_ref hands out references into entry without copying and throws if a member is not a
    // string. The entry is const and lives until the end of the test, so the references stay
    // valid.
    const CommonsEntryIdentity identity{entry["contribution_id"].get_ref<const std::string&>(),
                                        entry["observation_sha256"].get_ref<const std::string&>(),
                                        entry["document_sha256"].get_ref<const std::string&>()};
    // Fixes the identity so that the two-argument check fits the one-argument form run_cases
    // expects.
    const auto submission = [&](const json& r) {
        return validate_commons_server_receipt(r, identity);
    };
    // No case here is sealed again; the changes reach their own checks without it. The numbers are
    // tested for type as well as value: 5.0 is refused as a time and 180.0 as a retention,
    // although the JSON library holds 180 and 180.0 to be equal. The member set is exact too, so
    // one member more or less counts as detached.
    const std::vector<DocumentCase> submission_cases = {
        {"valid", [](json&) {}, false, ""},
        {"15th member", [](json& r) { r["extra"] = true; }, false,
         "Recu de soumission serveur detache de la contribution."},
        {"no retention", [](json& r) { r.erase("retention"); }, false,
         "Recu de soumission serveur detache de la contribution."},
        {"other document", [](json& r) { r["document_sha256"] = std::string(64, '0'); }, false,
         "Recu de soumission serveur detache de la contribution."},
        {"accepted as float", [](json& r) { r["accepted_at_ms"] = 5.0; }, false,
         "Recu de soumission serveur detache de la contribution."},
        {"cohort key", [](json& r) { r["verification"]["cohort_key"] = "k"; }, false,
         "Verification du recu serveur incomplete."},
        {"transport", [](json& r) { r["network"]["transport"] = "https"; }, false,
         "Trace reseau serveur invalide."},
        {"proof overstated", [](json& r) { r["proof"]["leaderboard_eligible"] = true; }, false,
         "Le recu serveur surestime la preuve."},
        {"raw prompt stored", [](json& r) { r["privacy"]["raw_prompt_stored"] = true; }, false,
         "Garanties de confidentialite serveur invalides."},
        {"retention 365", [](json& r) { r["retention"]["maximum_days"] = 365; }, false,
         "Retention ou revocation serveur non conforme."},
        {"retention 180.0", [](json& r) { r["retention"]["maximum_days"] = 180.0; }, false,
         "Retention ou revocation serveur non conforme."},
        {"lower-case algorithm",
         [](json& r) { r["server_digest_declaration"]["algorithm"] = "sha-256"; }, false,
         "Declaration de digest serveur non conforme."},
        {"digest of 63",
         [](json& r) { r["server_digest_declaration"]["digest"] = std::string(63, 'a'); }, false,
         "Digest declare du recu serveur invalide."},
        {"upper-case digest",
         [](json& r) { r["server_digest_declaration"]["digest"] = std::string(64, 'D'); }, false,
         ""},
    };
    run_cases(test::server_submission_receipt(entry), submission_cases, submission);
    json upper = test::server_submission_receipt(entry);
    upper["server_digest_declaration"]["digest"] = std::string(64, 'D');
    // The declared digest is checked for its form, 64 hex digits of either case, and handed back
    // as written, without a change to lower case. The table can only show that such a receipt
    // passes, so the returned text is compared here.
    EXPECT_EQ(submission(upper).value(), std::string(64, 'D'));

    // An added privacy member is refused even though its value is false, because the block must
    // have exactly the expected members.
    const std::vector<DocumentCase> revocation_cases = {
        {"valid", [](json&) {}, false, ""},
        {"reason", [](json& r) { r["reason"] = "owner_request"; }, false,
         "Recu de revocation serveur detache de la contribution."},
        {"proof overstated", [](json& r) { r["proof"]["community_verified"] = true; }, false,
         "La revocation serveur surestime la preuve."},
        {"privacy member more", [](json& r) { r["privacy"]["raw_prompt_stored"] = false; }, false,
         "Confidentialite de revocation serveur invalide."},
    };
    // The revocation is checked against the same identity as the submission, since both receipts
    // were made for one export entry.
    run_cases(test::server_revocation_receipt(entry), revocation_cases,
              [&](const json& r) { return validate_commons_server_revocation(r, identity); });
}

TEST(CommonsRevocation, BuiltDocumentPassesAndChangesFail) {
    const json valid = build_commons_revocation("bc-" + std::string(24, 'a'), std::string(64, 'b'),
                                                std::string(64, 'c'), kNow)
                           .value();
    EXPECT_EQ(valid["limits"].size(), 2u);
    // The validator's own answer is dropped and replaced by a fixed text, so that the check has
    // the result type run_cases takes. TRY passes an error on unchanged.
    const auto check = [](const json& d) -> Result<std::string> {
        TRY(validate_commons_revocation(d));
        return std::string("ok");
    };
    // The first three changes are sealed again and so reach the check of the content. The emptied
    // limits are left unsealed and end at the digest, which shows that the limits are covered by
    // the seal.
    const std::vector<DocumentCase> cases = {
        {"valid", [](json&) {}, false, ""},
        {"reason", [](json& d) { d["reason"] = "other"; }, true,
         "Revocation Benchmark Commons non conforme."},
        {"network sent", [](json& d) { d["network_sent"] = true; }, true,
         "Revocation Benchmark Commons non conforme."},
        {"negative time", [](json& d) { d["revoked_at_ms"] = -1; }, true,
         "Revocation Benchmark Commons non conforme."},
        {"unsealed change", [](json& d) { d["limits"] = json::array(); }, false,
         "Empreinte de revocation incoherente."},
    };
    run_cases(valid, cases, check);
}

} // namespace
} // namespace kelvanor
