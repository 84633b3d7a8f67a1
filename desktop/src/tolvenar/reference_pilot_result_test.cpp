/*
 * Takes the pilot result document from building through sealing to validation, and tests the
 * consent check and the id on their own. The helpers produce one valid sealed document; the table
 * test alters a new copy of it for each row, may seal it again, and compares the validator's
 * answer with the expected text. Resealing decides what is tested, because a resealed document can
 * no longer fail on its integrity digest. Rows that expect success mark the edges of what is
 * accepted.
 */
#include "tolvenar/reference_pilot_result.hpp"

#include "core/canonical_json.hpp"
#include "core/json_reader.hpp"
#include "core/sha256.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace kelvanor {
namespace {

json good_consent() {
    return {{"confirmed", true},
            {"scope", "reference_worker_pilot_v1"},
            {"network_access", false},
            {"paid_api_allowed", false},
            {"candidate_cli_allowed", false}};
}

// The numbers lie inside their limits and the digests are merely well-formed text, so a failing
// row can be put down to its own change.
ReferencePilotRun good_run() {
    ReferencePilotRun run;
    run.pilot_id = "tvp-0123456789abcdef01234567";
    run.selected_backend = "linux-bwrap-native";
    run.batch_id = "tvsb-batch_1";
    run.experiment_digest = std::string(64, 'a');
    run.protocol_digest = std::string(64, 'b');
    run.public_seed = 4242;
    run.consent = good_consent();
    run.worker_duration_ms = 812;
    run.evaluator_duration_ms = 640;
    run.output_bytes = 5000;
    run.submission_digest = std::string(64, 'c');
    return run;
}

json sealed_document() {
    json document = reference_pilot_document(good_run());
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(seal_reference_pilot_result(document).has_value());
    return document;
}

TEST(ReferencePilotResult, TheBuiltDocumentIsValidAndSealingIsStable) {
    json document = sealed_document();
    EXPECT_TRUE(validate_tolvenar_reference_pilot_result(document).has_value());
    EXPECT_EQ(document["host_environment"], "linux");
    EXPECT_EQ(document["batch_ref"]["public_seed_sha256"], sha256_hex("4242"));
    // A copy and not a reference, since sealing rewrites the document it would refer to.
    const json first = document["integrity"];
    ASSERT_TRUE(seal_reference_pilot_result(document).has_value());
    // Sealed twice more on purpose: if the old integrity block were counted in the digest, each
    // seal would differ from the one before.
    ASSERT_TRUE(seal_reference_pilot_result(document).has_value());
    EXPECT_EQ(document["integrity"], first);

    // The page's copy comes back through the strict reader, members in
    // another order: still valid.
    auto reread = parse_json_strict(document.dump());
    ASSERT_TRUE(reread.has_value());
    EXPECT_TRUE(validate_tolvenar_reference_pilot_result(*reread).has_value());

    json array = json::array({1, 2});
    auto sealed = seal_reference_pilot_result(array);
    ASSERT_FALSE(sealed.has_value());
    EXPECT_EQ(sealed.error(), "Resultat du runner Tolvenar invalide.");
    EXPECT_EQ(array, json::array({1, 2}));
}

// One row of the table: an edit made to a valid sealed document, and the exact text that
// validation must answer.
struct Mutation {
    const char* what;
    std::function<void(json&)> change;
    bool reseal;          // sealed again after the change, so only the change is judged
    const char* expected; // nullptr: still valid
};

TEST(ReferencePilotResult, MutationsAnswerTheFirstFailingRule) {
    // The texts are repeated here instead of shared with the code under test, so a changed wording
    // makes the rows fail.
    const char* kMisleading = "Resultat du pilote Tolvenar trompeur.";
    const char* kDigest = "Empreinte du pilote Tolvenar invalide.";
    const char* kBlockers = "Blocages du pilote Tolvenar incoherents.";
    // The returned function keeps its own copy of the value, so it can run long after the table
    // was built. Indexing by JSON pointer creates a member that is missing, which is how "/extra"
    // adds one.
    const auto set = [](const char* pointer, json value) {
        return [pointer, value](json& d) { d[json::json_pointer(pointer)] = value; };
    };
    // Rows that are not resealed expect either a shape error, which is found before the digest is
    // looked at, or an integrity error, which resealing would make disappear.
    const std::vector<Mutation> mutations = {
        {"not an object", [](json& d) { d = json::array(); }, false,
         "Objet du resultat pilote absent."},
        {"extra top member", set("/extra", 1), false, "Champs du resultat pilote inattendus."},
        {"missing top member", [](json& d) { d.erase("cost"); }, false,
         "Champs du resultat pilote inattendus."},
        {"benchmark null", set("/benchmark", nullptr), false, "Objet benchmark absent."},
        {"worker without output_bytes", [](json& d) { d["worker"].erase("output_bytes"); }, false,
         "Champs worker inattendus."},
        {"member sets before values",
         [](json& d) {
             // Two faults at once: the additional security member must be reported, not the wrong
             // schema, because the member sets are checked before any value.
             d["security"]["extra"] = true;
             d["schema"] = "other";
         },
         false, "Champs security inattendus."},
        {"consent extra member", set("/consent/extra", true), true, "Champs consent inattendus."},
        {"consent confirmed as text", set("/consent/confirmed", "true"), true,
         "Consentement du pilote Tolvenar absent ou trop large."},
        {"schema suffix", set("/schema", "kelvanor.tolvenar_reference_pilot_result.v2"), true,
         kMisleading},
        {"api cost 0.0", set("/cost/api_cost_eur", 0.0), true, kMisleading},
        {"files total 6.0", set("/worker/output_files_total", 6.0), true, kMisleading},
        {"output bytes at the cap", set("/worker/output_bytes", 2097152), true, nullptr},
        {"output bytes past the cap", set("/worker/output_bytes", 2097153), true, kMisleading},
        {"output bytes zero", set("/worker/output_bytes", 0), true, kMisleading},
        {"worker duration at the cap", set("/worker/duration_ms", 15000), true, nullptr},
        {"worker duration past the cap", set("/worker/duration_ms", 15001), true, kMisleading},
        {"negative duration", set("/evaluator/duration_ms", -1), true, kMisleading},
        {"linux with wsl-bwrap", set("/selected_backend", "wsl-bwrap"), true, kMisleading},
        {"windows with linux backend", set("/host_environment", "windows"), true, kMisleading},
        {"windows with wsl-bwrap",
         [](json& d) {
             // Both members change together here; the two rows above change one each and are
             // refused.
             d["host_environment"] = "windows";
             d["selected_backend"] = "wsl-bwrap";
         },
         true, nullptr},
        {"pilot id prefix alone", set("/pilot_id", "tvp-"), true, nullptr},
        {"pilot id of 81 bytes", set("/pilot_id", "tvp-" + std::string(77, 'a')), true,
         kMisleading},
        {"pilot id with a dot", set("/pilot_id", "tvp-a.b"), true, kMisleading},
        {"security fact turned", set("/security/credentials_read", true), true, kMisleading},
        {"flag as a number", set("/worker/started", 1), true, kMisleading},
        {"values before digests",
         [](json& d) {
             // A malformed digest and a wrong version together: the version is a value rule and
             // answers first, so the digest message must not appear.
             d["batch_ref"]["experiment_digest"] = "zz";
             d["contract_version"] = "2026-07-12";
         },
         true, kMisleading},
        {"upper-case reference digest", set("/batch_ref/experiment_digest", std::string(64, 'A')),
         true, nullptr},
        {"63 digits", set("/batch_ref/protocol_digest", std::string(63, 'a')), true, kDigest},
        {"65 digits", set("/evaluator/submission_digest", std::string(65, 'a')), true, kDigest},
        {"batch id prefix", set("/batch_ref/batch_id", "tvs-batch"), true,
         "Reference de batch du pilote invalide."},
        {"blockers as object", set("/readiness/blockers", json::object()), true,
         "Blocages du pilote Tolvenar absents."},
        {"blockers reordered",
         set("/readiness/blockers",
             {"hidden_suite_not_evaluated", "candidate_cli_not_executed",
              "multi_stack_runs_not_completed", "cost_measurement_not_implemented"}),
         true, kBlockers},
        {"blocker twice",
         set("/readiness/blockers", {"candidate_cli_not_executed", "candidate_cli_not_executed",
                                     "hidden_suite_not_evaluated", "multi_stack_runs_not_completed",
                                     "cost_measurement_not_implemented"}),
         true, kBlockers},
        {"blockers mixed with a number and null",
         set("/readiness/blockers",
             {"candidate_cli_not_executed", 7, "hidden_suite_not_evaluated", nullptr,
              "multi_stack_runs_not_completed", "cost_measurement_not_implemented"}),
         true, nullptr},
        {"digest absent form", set("/integrity/digest", "abc"), false,
         "Empreinte du resultat pilote absente."},
        {"digest in upper case",
         [](json& d) {
             // The same digest in other letters. Reference digests are accepted in upper case, but
             // this one is compared as text with the recomputed digest and must match in case too.
             std::string digest = d["integrity"]["digest"];
             for (char& c : digest)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             d["integrity"]["digest"] = digest;
         },
         false, "Empreinte du resultat pilote incoherente."},
        {"duration changed after sealing", set("/worker/duration_ms", 813), false,
         "Empreinte du resultat pilote incoherente."},
    };
    for (const Mutation& mutation : mutations) {
        // Built again for each row, so that one change cannot carry over into the next.
        json document = sealed_document();
        mutation.change(document);
        if (mutation.reseal) {
            ASSERT_TRUE(seal_reference_pilot_result(document).has_value()) << mutation.what;
        }
        const auto verdict = validate_tolvenar_reference_pilot_result(document);
        if (mutation.expected == nullptr) {
            // The streamed text is evaluated only when the expectation fails, so error() is not
            // called on a verdict that succeeded.
            EXPECT_TRUE(verdict.has_value()) << mutation.what << ": " << verdict.error();
        } else {
            // ASSERT leaves the test here if a bad document was accepted, before the next line
            // would ask a successful verdict for its error.
            ASSERT_FALSE(verdict.has_value()) << mutation.what;
            EXPECT_EQ(verdict.error(), mutation.expected) << mutation.what;
        }
    }
}

TEST(ReferencePilotResult, ConsentAndIdentity) {
    EXPECT_TRUE(validate_reference_pilot_consent(good_consent()).has_value());
    json wider = good_consent();
    wider["note"] = "ok"; // the request's own check allows more members
    EXPECT_TRUE(validate_reference_pilot_consent(wider).has_value());
    // One member that must be true and one that must be false: absence is refused for both, so a
    // missing flag is not read as its harmless value.
    for (const char* member : {"confirmed", "candidate_cli_allowed"}) {
        json missing = good_consent();
        missing.erase(member);
        EXPECT_FALSE(validate_reference_pilot_consent(missing).has_value()) << member;
    }
    json network = good_consent();
    network["network_access"] = true;
    EXPECT_FALSE(validate_reference_pilot_consent(network).has_value());
    // A value without named members has to come back as a refusal, not as an exception from the
    // look-up.
    EXPECT_FALSE(validate_reference_pilot_consent(json::array()).has_value());

    // The thirteen bytes not listed are zero, and the hash below covers all sixteen.
    const std::uint8_t nonce[16] = {1, 2, 3};
    const std::string id = reference_pilot_id(nonce, 1'700'000'000'000, "linux-bwrap-native");
    // Rebuilds by hand the object the id is derived from, so a renamed, added or dropped member in
    // the real derivation changes the digest and fails the test. The start time is part of it, as
    // the last check shows with a difference of one millisecond.
    const json identity = {
        {"nonce_sha256", sha256_hex(std::string_view(reinterpret_cast<const char*>(nonce), 16))},
        {"started_at_ms", 1'700'000'000'000},
        {"backend", "linux-bwrap-native"}};
    // The first 24 hex digits carry 96 of the digest's 256 bits, which with the prefix makes an id
    // of 28 characters.
    EXPECT_EQ(id, "tvp-" + canonical_document_digest(identity).substr(0, 24));
    EXPECT_NE(id, reference_pilot_id(nonce, 1'700'000'000'001, "linux-bwrap-native"));
}

} // namespace
} // namespace kelvanor
