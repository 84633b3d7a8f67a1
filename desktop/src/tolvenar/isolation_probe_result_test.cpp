/*
 * Tests the validator, the backend requirement and the records on documents built in memory,
 * without running bubblewrap. One builder makes a sealed document that is valid in both states,
 * and each refusal case spoils a copy of it. Content changes are sealed again so that the digest
 * cannot be the cause of the refusal, while the digest cases change the document after sealing and
 * leave the old seal. Expected texts are compared in full, which also fixes the order of the
 * validator's checks.
 */
#include "tolvenar/isolation_probe_result.hpp"

#include "core/canonical_json.hpp"
#include "core/declared_json.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace kelvanor {
namespace {

// One candidate that was installed and probed either way; `passed` moves the canary result, the
// reason code and the capability together, so the candidate does not contradict itself.
json candidate(std::string id, bool passed) {
    return {{"id", std::move(id)},
            {"label", "Bubblewrap Linux"},
            {"environment", "linux_native"},
            {"backend", "bubblewrap"},
            {"installed", true},
            {"probe_executed", true},
            {"timed_out", false},
            {"canary_passed", passed},
            {"version", "bubblewrap 0.8.0"},
            {"reason_code", passed ? json(nullptr) : json("isolation_canary_failed")},
            {"capabilities", {{"user_namespace", passed}}}};
}

// A document as the probe writes it, selected or not, sealed.
json probe_document(bool ready, const char* backend = "linux-bwrap-native") {
    // When nothing is selected the unavailable blocker goes in first. The case that removes it
    // relies on this, as it erases index 0.
    json blockers = json::array();
    if (!ready)
        blockers.push_back("verified_isolation_backend_unavailable");
    for (const char* code : {"worker_runner_not_implemented", "worker_process_not_started",
                             "isolated_evaluator_not_implemented"})
        blockers.push_back(code);
    json capabilities = {{"isolation_backend_ready", ready},
                         {"outbound_network_request_attempted", false}};
    // The same flags that the validator ties to the selection. A flag added there must be added
    // here, or the ready document stops being accepted.
    for (const char* flag :
         {"user_namespace_available", "mount_namespace_available", "network_namespace_available",
          "pid_namespace_available", "workspace_write_canary_passed", "host_root_hidden_in_canary",
          "hidden_vault_not_mounted_by_policy"})
        capabilities[flag] = ready;
    // The canary flag follows `ready`, while the worker and credential flags below stay false in
    // both states.
    json security = {{"probe_attempted", true}, {"canary_command_succeeded", ready}};
    for (const char* flag :
         {"worker_started", "worker_command_executed", "credentials_read", "paths_returned",
          "hidden_suite_contents_returned", "source_repository_mounted"})
        security[flag] = false;
    // Time and host are constants, so two calls with the same arguments describe the same probe.
    // The backend names both the selection and the sole candidate, which keeps the two consistent
    // for another id such as "wsl-bwrap".
    return seal_document(json{{"schema", kIsolationProbeResultSchema},
                              {"contract_version", "2026-07-13"},
                              {"probed_at_ms", 1700000000000u},
                              {"host_environment", "linux"},
                              {"selected_backend", ready ? json(backend) : json(nullptr)},
                              {"candidates", json::array({candidate(backend, ready)})},
                              {"capabilities", capabilities},
                              {"security", security},
                              {"readiness",
                               {{"isolation_backend_ready", ready},
                                {"worker_execution_ready", false},
                                {"scientific_eligible", false},
                                {"blockers", blockers}}}},
                         {}, {"x", "x", "x", ""})
        .value();
}

// Gives an edited document a digest that matches its new content. Without it an edit that the
// validator should accept would fail on the digest instead.
json reseal(json document) {
    return seal_document(std::move(document), {}, {"x", "x", "x", ""}).value();
}

// Runs the validator over a table of documents, accepted ones among them, so that a rule made too
// strict shows up as well as one made too loose.
TEST(IsolationProbeResult, ValidatorRefusesEachMisleadingDocument) {
    struct Case {
        const char* name;
        bool ready;
        // Takes the document by value, so a case can edit its copy freely.
        std::function<json(json)> change; // the changed document, resealed or not
        const char* error;                // nullptr: accepted
    };
    // Wraps an in-place edit into a function that returns the resealed document. `edit` is
    // captured by copy because the returned lambda outlives this call.
    const auto edited = [](auto edit) {
        return [edit](json d) {
            edit(d);
            return reseal(std::move(d));
        };
    };
    // `ready` picks the starting document and matters to the outcome: adding a second passed
    // candidate to a ready one makes two passes, and a true flag misleads only in one where
    // nothing is selected.
    const Case cases[] = {
        {"as written, ready", true, [](json d) { return d; }, nullptr},
        {"as written, none selected", false, [](json d) { return d; }, nullptr},
        {"an array", true, [](json) { return json::array(); }, "Candidats d'isolation absents."},
        {"no candidates", true, edited([](json& d) { d.erase("candidates"); }),
         "Candidats d'isolation absents."},
        {"empty candidates and a wrong schema", true, edited([](json& d) {
             // Two faults at once: the empty list is reported and the schema is not, which shows
             // that the candidate count is checked first.
             d["candidates"] = json::array();
             d["schema"] = "x";
         }),
         "Nombre de backends d'isolation incohérent."},
        {"three candidates", false, edited([](json& d) {
             // Known ids and no pass, so the count of 3 against a maximum of 2 is the sole reason
             // to refuse.
             d["candidates"] =
                 json::array({candidate("wsl-bwrap", false), candidate("wsl-bwrap", false),
                              candidate("wsl-bwrap", false)});
         }),
         "Nombre de backends d'isolation incohérent."},
        {"two passed", true,
         edited([](json& d) { d["candidates"].push_back(candidate("wsl-bwrap", true)); }),
         "Identité de backend d'isolation invalide."},
        {"id in another case", false,
         edited([](json& d) { d["candidates"][0]["id"] = "Linux-bwrap-native"; }),
         "Identité de backend d'isolation invalide."},
        {"id with a trailing blank", false,
         edited([](json& d) { d["candidates"][0]["id"] = "wsl-bwrap "; }),
         "Identité de backend d'isolation invalide."},
        {"same id twice", false,
         edited([](json& d) { d["candidates"].push_back(d["candidates"][0]); }), nullptr},
        {"blockers checked before the schema", true, edited([](json& d) {
             // The wrong schema would give the misleading-result text; the missing blockers are
             // reported because they are looked up before it.
             d["schema"] = "x";
             d["readiness"].erase("blockers");
         }),
         "Blocages du préflight d'isolation absents."},
        {"passed as a string", true,
         edited([](json& d) { d["candidates"][0]["canary_passed"] = "true"; }),
         "Résultat du préflight d'isolation trompeur."},
        {"nothing selected though one passed", true,
         edited([](json& d) { d["selected_backend"] = nullptr; }),
         "Résultat du préflight d'isolation trompeur."},
        {"a number selects nothing", true, edited([](json& d) { d["selected_backend"] = 7; }),
         "Résultat du préflight d'isolation trompeur."},
        {"a flag true with nothing selected", false,
         edited([](json& d) { d["capabilities"]["pid_namespace_available"] = true; }),
         "Résultat du préflight d'isolation trompeur."},
        {"a flag as a string", true,
         edited([](json& d) { d["capabilities"]["mount_namespace_available"] = "true"; }),
         "Résultat du préflight d'isolation trompeur."},
        {"unavailable blocker missing", false,
         edited([](json& d) { d["readiness"]["blockers"].erase(0); }),
         "Résultat du préflight d'isolation trompeur."},
        {"unavailable blocker kept while ready, extras", true, edited([](json& d) {
             // Blockers beyond the required ones are accepted, even the unavailable one beside a
             // selected backend.
             d["readiness"]["blockers"].push_back("verified_isolation_backend_unavailable");
             d["readiness"]["blockers"].push_back("autre");
             // An unknown top-level member is accepted too, since the reseal brings it under the
             // digest.
             d["extra"] = {{"x", 1}};
         }),
         nullptr},
        {"outbound network claimed", true,
         edited([](json& d) { d["capabilities"]["outbound_network_request_attempted"] = true; }),
         "Résultat du préflight d'isolation trompeur."},
        {"worker started", true, edited([](json& d) { d["security"]["worker_started"] = true; }),
         "Résultat du préflight d'isolation trompeur."},
        {"scientific", false, edited([](json& d) { d["readiness"]["scientific_eligible"] = true; }),
         "Résultat du préflight d'isolation trompeur."},
        {"digest of 63 digits", true,
         [](json d) {
             // Cuts the first of 64 digits. What is left fails the shape check, so the text says
             // absent and not inconsistent.
             d["integrity"]["digest"] = d["integrity"]["digest"].get<std::string>().substr(1);
             return d;
         },
         "Empreinte du préflight absente."},
        {"no integrity", true,
         [](json d) {
             // A missing integrity member gives the same text as a malformed digest.
             d.erase("integrity");
             return d;
         },
         "Empreinte du préflight absente."},
        {"digest in upper case", true,
         [](json d) {
             // Upper-case hex passes the shape check and fails the exact comparison, hence the
             // other text. The case needs a digest with at least one letter, since digits have no
             // upper case.
             auto digest = d["integrity"]["digest"].get<std::string>();
             for (auto& c : digest)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             d["integrity"]["digest"] = digest;
             return d;
         },
         "Empreinte du préflight incohérente."},
        {"host changed after sealing", true,
         [](json d) {
             // No content rule looks at host_environment, so the digest is what catches this
             // change.
             d["host_environment"] = "windows";
             return d;
         },
         "Empreinte du préflight incohérente."},
        {"label changed after sealing", false,
         [](json d) {
             // A change nested inside a candidate breaks the digest as well, not just one at the
             // top level.
             d["candidates"][0]["label"] = "Autre";
             return d;
         },
         "Empreinte du préflight incohérente."},
    };
    // Every case gets a freshly built document, so no edit leaks into the next one; the trace
    // names the case that failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json document = c.change(probe_document(c.ready));
        const auto result = validate_isolation_probe_result(document);
        if (c.error)
            EXPECT_EQ(result.error(), c.error);
        else
            EXPECT_TRUE(result) << result.error();
    }
}

// Covers the ways out of the requirement: the accepted backend, none selected, another valid
// backend, and a document that the validator refuses.
TEST(IsolationProbeResult, OnlyThisPlatformsBackendIsRequired) {
    EXPECT_EQ(require_linux_bwrap_native_backend(probe_document(true)).value(),
              "linux-bwrap-native");
    EXPECT_EQ(require_linux_bwrap_native_backend(probe_document(false)).error(),
              "Aucun backend Tolvenar verifie n'est disponible.");
    // Validated first, to show that the refusal which follows comes from the choice of backend and
    // not from a broken document.
    const json other = probe_document(true, "wsl-bwrap");
    ASSERT_TRUE(validate_isolation_probe_result(other));
    EXPECT_EQ(require_linux_bwrap_native_backend(other).error(),
              "Le backend d'isolation ne correspond pas a WSL.");
    // An array has no candidates member, so the validator's own text comes through unchanged.
    EXPECT_EQ(require_linux_bwrap_native_backend(json::array()).error(),
              "Candidats d'isolation absents.");
}

// The record keeps every member, so its declared-order text, parsed again as
// the page sends it back, still carries the seal.
TEST(IsolationProbeResult, TheRecordsTextValidatesAgain) {
    // Both states are needed: without a selection, selected_backend is empty in the record and has
    // to come back as null for the digest to match.
    for (const bool ready : {true, false}) {
        json document = probe_document(ready);
        const auto record = ProbeTolvenarIsolationResult::from_value(document);
        ASSERT_TRUE(record) << record.error();
        const std::string text = declared_json_text(record->to_ordered());
        // A document with sorted keys would open with "candidates"; opening with "schema" shows
        // that the declared order was used.
        EXPECT_TRUE(text.starts_with(R"({"schema":)")) << text;
        EXPECT_TRUE(validate_isolation_probe_result(json::parse(text)));
    }
    // The reader also takes arrays, by position, and refuses one of the wrong length: 1 element
    // where the record has 10.
    EXPECT_EQ(ProbeTolvenarIsolationResult::from_value(json::array({1})).error(),
              "invalid length 1, expected struct ProbeTolvenarIsolationResult with 10 elements");
}

} // namespace
} // namespace kelvanor
