#pragma once
// Ledgers and sources for the ledger's tests, built without the append road
// so that the append itself can be checked against them.
#include "core/json_reader.hpp"
#include "evidence/evidence_documents.hpp"
#include "evidence/evidence_verification.hpp"
#include "support/temp_app_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace kelvanor::test {

inline std::filesystem::path evidence_fixture(const std::string& name) {
    const char* root = std::getenv("KELVANOR_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / "desktop/tests/fixtures/evidence" / name;
}

inline json board_source(std::uint64_t cards = 12) {
    json source = json::parse(read_text_file(evidence_fixture("board_observer_result.json")));
    source["snapshot"]["counts"]["cards"] = cards;
    return source;
}

// Seals, in place, a document the test built or tampered with.
inline void reseal(json& document) {
    auto sealed = seal_evidence_document(std::move(document));
    ASSERT_TRUE(sealed) << sealed.error();
    document = std::move(*sealed);
}

// A well-formed board entry at `sequence`, chained to `previous`.
inline json chained_entry(std::uint64_t sequence, const json& previous) {
    json entry = {
        {"schema", kEvidenceEntrySchema},
        {"contract_version", kEvidenceContractVersion},
        {"entry_id", "ev-" + std::string(24, 'a')},
        {"sequence", sequence},
        {"recorded_at_ms", 1000 + sequence},
        {"event_type", "board_observed"},
        {"workstack_id", nullptr},
        {"actor", {{"kind", "kelvanor_component"}, {"id", "board_observer"}}},
        {"evidence",
         {{"source_schema", "kelvanor.board_observer_result.v1"},
          {"source_document_sha256", evidence_digest(json{{"n", sequence}})},
          {"source_integrity_sha256", nullptr},
          {"proof_level", "remote_response_digest"},
          {"claims", {{"cards", sequence}}},
          {"source_contract_valid", true}}},
        {"validation", default_validation_block()},
        {"execution", default_execution_block()},
        {"human_decision", default_human_decision_block()},
        {"critique", {{"status", "not_performed"}}},
        {"privacy",
         {{"raw_source_stored", false},
          {"raw_prompt_stored", false},
          {"raw_model_output_stored", false},
          {"credentials_stored", false}}},
        {"previous_digest", previous},
    };
    reseal(entry);
    return entry;
}

// A sealed version 2 ledger holding `count` chained entries.
inline json ledger_with_entries(std::size_t count) {
    json ledger = new_evidence_ledger(1000).value();
    json previous = nullptr;
    for (std::size_t i = 1; i <= count; ++i) {
        json entry = chained_entry(i, previous);
        previous = entry["integrity"]["digest"];
        ledger["entries"].push_back(std::move(entry));
    }
    if (count > 0) {
        ledger["ledger_id"] = "ledger-" + std::string(24, 'b');
        ledger["created_at_ms"] = 1001;
        ledger["updated_at_ms"] = 1000 + count;
    }
    ledger["head_digest"] = previous;
    reseal(ledger);
    return ledger;
}

// Re-seals entry `index` and everything after it, then the ledger, so only
// the fault a test plants stays visible.
inline void reseal_from(json& ledger, std::size_t index) {
    json previous =
        index == 0 ? json(nullptr) : ledger["entries"][index - 1]["integrity"]["digest"];
    for (std::size_t i = index; i < ledger["entries"].size(); ++i) {
        json& entry = ledger["entries"][i];
        entry["previous_digest"] = previous;
        reseal(entry);
        previous = entry["integrity"]["digest"];
    }
    ledger["head_digest"] = previous;
    reseal(ledger);
}

} // namespace kelvanor::test
