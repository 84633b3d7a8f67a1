/*
 * Runs the snapshot validation against documents that each differ from a valid fixture by one
 * change, and compares the exact message or the exact text returned. Further tests cover the
 * derived texts, the size limit at its last accepted byte, and a passport sealed by the page's own
 * script. Changes inside the passport are sealed again when a later check would otherwise hide
 * what is being tested.
 */
#include "mcp/bridge_snapshot.hpp"

#include "core/canonical_json.hpp"
#include "mcp/bridge_fixtures_test.hpp"
#include "platform/process.hpp"
#include "support/required_tools.hpp"
#include "support/temp_app_dir.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using Change = std::function<void(json&)>;

// Builds a new snapshot on each call, so changes do not add up between rows.
json changed(Change change) {
    json snapshot = test::bridge_snapshot();
    change(snapshot);
    return snapshot;
}

// Changes the passport and seals it again, so only the check under test fails.
Change in_passport(Change change) {
    // The change must come before the sealing, or the digest would no longer match. Rows that edit
    // "integrity" directly do without this helper, since the values they break are tested before
    // the digest is recomputed.
    return [change](json& snapshot) {
        change(snapshot["passport"]);
        snapshot["passport"] = test::seal_passport(snapshot["passport"]);
    };
}

// Spells the expected message out again instead of calling check_snapshot_flag, so a change in the
// production wording makes the rows fail.
std::string flag(std::string_view pointer, bool value) {
    return "Contrat local invalide: " + std::string(pointer) + " doit valoir " +
           (value ? "true" : "false") + ".";
}

TEST(BridgeSnapshot, EachCheckInOrderWithItsMessage) {
    struct Row {
        std::string name;
        Change change;
        std::string message;
    };
    // The rows follow the order of the checks. Removing all permissions reports
    // /permissions/read_capabilities, the first permission tested. The repeated tool keeps the
    // list at eight entries, so a test of the length alone would let it through. The last two rows
    // alter a machine value after sealing, which nothing but the recomputed digest can notice.
    const std::vector<Row> rows = {
        {"array", [](json& s) { s = json::array(); }, "Schema de passerelle locale invalide."},
        {"null", [](json& s) { s = nullptr; }, "Schema de passerelle locale invalide."},
        {"schema", [](json& s) { s["schema"] = "x"; }, "Schema de passerelle locale invalide."},
        {"contract", [](json& s) { s.erase("contract_version"); },
         "Version de contrat local invalide."},
        {"read_only text", [](json& s) { s["read_only"] = "true"; }, flag("/read_only", true)},
        {"no permissions", [](json& s) { s.erase("permissions"); },
         flag("/permissions/read_capabilities", true)},
        {"install", [](json& s) { s["permissions"]["install_models"] = true; },
         flag("/permissions/install_models", false)},
        {"config", [](json& s) { s["permissions"]["write_configuration"] = nullptr; },
         flag("/permissions/write_configuration", false)},
        {"ephemeral", [](json& s) { s["privacy"]["ephemeral"] = false; },
         flag("/privacy/ephemeral", true)},
        {"account", [](json& s) { s["privacy"]["account_tokens_included"] = true; },
         flag("/privacy/account_tokens_included", false)},
        {"actions", [](json& s) { s["mcp"]["actions_exposed"] = true; },
         flag("/mcp/actions_exposed", false)},
        {"transport", [](json& s) { s["mcp"]["transport"] = "sse"; },
         "Transport MCP local invalide."},
        {"protocol", [](json& s) { s["mcp"]["protocol_version"] = "2025-06-18"; },
         "Version de protocole MCP locale invalide."},
        {"tools object", [](json& s) { s["mcp"]["tools"] = json::object(); },
         "Liste des outils MCP locale invalide."},
        {"seven tools", [](json& s) { s["mcp"]["tools"].erase(0); },
         "Catalogue des outils MCP local incomplet."},
        {"nine tools", [](json& s) { s["mcp"]["tools"].push_back("extra"); },
         "Catalogue des outils MCP local incomplet."},
        {"repeated tool", [](json& s) { s["mcp"]["tools"][7] = s["mcp"]["tools"][0]; },
         "Catalogue des outils MCP local incomplet."},
        {"passport schema", [](json& s) { s["passport"]["schema"] = 1; },
         "Schema de l'instantane de capacites invalide."},
        {"kind", in_passport([](json& p) { p["document_kind"] = "x"; }),
         "Type de document de capacites invalide."},
        {"version", in_passport([](json& p) { p["passport_version"] = "1.5.0"; }),
         "Version de l'instantane de capacites invalide."},
        {"level", in_passport([](json& p) { p["assurance"].erase("level"); }),
         "Niveau d'assurance de l'instantane invalide."},
        {"semantics",
         [](json& s) { s["passport"]["integrity"]["verification_semantics"] = "provenance"; },
         "Niveau d'assurance de l'instantane invalide."},
        {"rederived", in_passport([](json& p) { p["assurance"].erase("backend_rederived"); }),
         flag("/assurance/backend_rederived", false)},
        {"os key", in_passport([](json& p) { p["assurance"]["os_key_attested"] = true; }),
         flag("/assurance/os_key_attested", false)},
        {"signature", [](json& s) { s["passport"]["integrity"]["identity_signature"] = true; },
         flag("/integrity/identity_signature", false)},
        {"portable", in_passport([](json& p) { p["assurance"]["portable_unsigned_json"] = 1; }),
         flag("/assurance/portable_unsigned_json", true)},
        {"algorithm", [](json& s) { s["passport"]["integrity"]["algorithm"] = "sha256"; },
         "Algorithme du checksum de l'instantane invalide."},
        {"canonicalization", [](json& s) { s["passport"]["integrity"].erase("canonicalization"); },
         "Canonicalisation de l'instantane invalide."},
        {"short digest", [](json& s) { s["passport"]["integrity"]["digest"] = "abc"; },
         "Checksum SHA-256 de l'instantane invalide."},
        {"digest not text", [](json& s) { s["passport"]["integrity"]["digest"] = 5; },
         "Checksum SHA-256 de l'instantane invalide."},
        {"changed after sealing", [](json& s) { s["passport"]["machine"]["ram_gb"] = 64; },
         "Coherence de l'instantane non verifiee."},
        {"integral float after sealing", [](json& s) { s["passport"]["machine"]["ram_gb"] = 32.5; },
         "Coherence de l'instantane non verifiee."},
    };
    for (const auto& row : rows) {
        auto outcome = validate_capability_bridge_payload(changed(row.change));
        // ASSERT, because reading error() from an outcome that succeeded would not be valid.
        ASSERT_FALSE(outcome.has_value()) << row.name;
        EXPECT_EQ(outcome.error(), row.message) << row.name;
    }
}

TEST(BridgeSnapshot, AcceptsWhatNoCheckNamesAndCarriesIt) {
    // These variants must pass: the validation asks about named members only and the others are
    // carried along unchecked. The tools may come in any order, and the digest in either letter
    // case.
    const std::vector<std::pair<std::string, Change>> rows = {
        {"as built", [](json&) {}},
        {"token persisted", [](json& s) { s["privacy"]["token_persisted"] = true; }},
        {"server version", [](json& s) { s["mcp"]["server_version"] = "9"; }},
        {"no resources", [](json& s) { s["mcp"].erase("resources"); }},
        {"reversed tools",
         [](json& s) { std::reverse(s["mcp"]["tools"].begin(), s["mcp"]["tools"].end()); }},
        {"upper-case digest",
         [](json& s) {
             // get_ref gives access to the stored text itself, so the loop edits the snapshot in
             // place.
             auto& digest = s["passport"]["integrity"]["digest"].get_ref<std::string&>();
             // The cast to unsigned char is needed because toupper is undefined for negative
             // values other than EOF. Digits come back unchanged.
             for (char& c : digest)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         }},
        {"no optional members",
         [](json& s) {
             s.erase("installed_models");
             s.erase("recommendation");
             s.erase("drelmont");
         }},
        {"extra member",
         [](json& s) {
             s["extra"] = {{"z", 1}};
         }},
    };
    for (const auto& [name, change] : rows) {
        const json snapshot = changed(change);
        auto text = validate_capability_bridge_payload(snapshot);
        ASSERT_TRUE(text.has_value()) << name << ": " << text.error();
        // The text must carry the whole changed document, such as the extra member or the
        // upper-case digest, and not a tidied version of it.
        EXPECT_EQ(*text, canonical_text(snapshot)) << name;
    }

    // Leaving out the optional members is no error. The models text then has an empty list and a
    // null recommendation, and the handoff text a null handoff, so readers still find the same
    // keys.
    auto bare = freeze_bridge_snapshot(changed([](json& s) {
        s.erase("installed_models");
        s.erase("recommendation");
        s.erase("drelmont");
    }));
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ((*bare)->models_text, R"({"installed_models":[],"read_only":true,)"
                                    R"("recommendation":null,)"
                                    R"("schema":"kelvanor.local_capability_models.v1"})");
    EXPECT_EQ((*bare)->handoff_text,
              R"({"handoff":null,"read_only":true,"schema":"kelvanor.local_drelmont_handoff.v1"})");

    // The json library reads {{"a", 1}} as an object. A value of another type is passed on as it
    // is; the empty list replaces a missing member, not an odd one.
    auto odd = freeze_bridge_snapshot(changed([](json& s) { s["installed_models"] = {{"a", 1}}; }));
    ASSERT_TRUE(odd.has_value());
    EXPECT_TRUE((*odd)->models_text.starts_with(R"({"installed_models":{"a":1},)"));
    // The passport text keeps its "integrity" member, although the digest was computed without it.
    EXPECT_EQ((*odd)->passport_text, canonical_text(test::bridge_passport()));
}

TEST(BridgeSnapshot, SizeLimitCountsTheBackendText) {
    json snapshot = test::bridge_snapshot();
    // The empty member is added before measuring, so base already counts its key, quotes and
    // comma. The filler then adds 2 bytes for the accented letter and limit - base - 2 for the
    // x's, which brings the text to the limit exactly.
    snapshot["padding"] = "";
    const std::size_t base = canonical_text(snapshot).size();
    // Two-byte characters count as two bytes.
    snapshot["padding"] = std::string("é") + std::string(kBridgeSnapshotMaxBytes - base - 2, 'x');
    // The padding lies outside the passport, so the seal still holds and size is the one thing
    // being tested.
    auto exact = validate_capability_bridge_payload(snapshot);
    ASSERT_TRUE(exact.has_value()) << exact.error();
    EXPECT_EQ(exact->size(), kBridgeSnapshotMaxBytes);

    // One more byte gives 1048577, the smallest size that is refused.
    snapshot["padding"].get_ref<std::string&>().push_back('x');
    EXPECT_EQ(validate_capability_bridge_payload(snapshot).error(),
              "Instantane local trop volumineux: 1048577 octets (maximum 1048576).");
}

// The page seals the passport with its own canonical text under node; the
// backend must accept the seal for numbers whose spelling differs between
// the two number forms.
TEST(BridgeSnapshot, PassportSealedByThePageUnderNodePasses) {
    const auto node = find_program("node");
    const char* root = std::getenv("KELVANOR_SOURCE_DIR");
    KELVANOR_SKIP_WITHOUT(node && root, "node or the source folder");
    test::TempAppDir temp;
    json passport = test::bridge_passport();
    // The fixture's own seal is removed, so the digest checked below can come only from the
    // script.
    passport.erase("integrity");
    const auto file = temp.root() / "passport.json";
    test::write_text_file(file, passport.dump());
    ProcessCommand command;
    command.program = node->string();
    // The passport goes through a file and the sealed document comes back on stdout.
    command.args = {std::string(root) + "/tests/page/support/passport-seal.mjs", file.string()};
    auto output = run_process_with_timeout(command, std::chrono::seconds(60), "node");
    ASSERT_TRUE(output.has_value()) << output.error();
    ASSERT_EQ(output->exit_code, 0) << output->stderr_bytes;
    // These two spellings prove that the sealed text really contains small numbers in the page's
    // form. Without them the test could pass on a passport where both number forms agree.
    ASSERT_NE(output->stdout_bytes.find("1.5e-7"), std::string::npos);
    ASSERT_NE(output->stdout_bytes.find("0.000001"), std::string::npos);
    // Parsing drops the page's spelling and keeps the number values, so the backend has to produce
    // the same spelling again for the digest to match.
    auto sealed = parse_json_strict(output->stdout_bytes);
    ASSERT_TRUE(sealed.has_value()) << sealed.error();
    // The seal is checked alone first, so a failure here points at the digest and not at another
    // rule of the snapshot.
    EXPECT_TRUE(verify_passport_integrity(*sealed, read_passport(*sealed)).has_value());
    json snapshot = test::bridge_snapshot();
    // The sealed passport then replaces the fixture's one and must pass the full validation,
    // including the checks on its kind, version and flags.
    snapshot["passport"] = *sealed;
    EXPECT_TRUE(validate_capability_bridge_payload(snapshot).has_value());
}

} // namespace
} // namespace kelvanor
