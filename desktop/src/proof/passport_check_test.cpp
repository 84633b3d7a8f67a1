/*
 * Tests the passport check and the deny-list walk, mostly on sealed fixtures. Each case of the
 * refusal table starts from a new valid passport, changes it and, where its flag asks, seals it
 * again, so that a stale digest does not hide the fault under test. The expected texts also show
 * the order of the checks, as when a wrong version comes with too large a document.
 */
#include "proof/passport_check.hpp"

#include "proof/proof_fixtures_test.hpp"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::seal_passport;
using test::sealed_passport;

// Grows the passport to exactly `bytes` of compact text with a padding
// member, sealed again so only the size can fail.
json passport_of_size(std::size_t bytes) {
    json passport = sealed_passport();
    passport["padding"] = "";
    seal_passport(passport);
    // The passport is sealed before it is measured, so the base already holds a full digest; the
    // second seal replaces it with one of the same length and the total stays at `bytes`. `bytes`
    // must be at least the base, as the subtraction is unsigned.
    const std::size_t base = compact_json_size(passport);
    passport["padding"] = std::string(bytes - base, 'x');
    seal_passport(passport);
    EXPECT_EQ(compact_json_size(passport), bytes);
    return passport;
}

TEST(PassportCheck, AnswersTheLowerCaseDigestOfASealedPassport) {
    json passport = sealed_passport();
    const std::string digest = passport["integrity"]["digest"];
    EXPECT_EQ(check_passport_for_export(passport), digest);

    // The integrity block is left out of the hash, so changing the case of the digest leaves the
    // seal valid.
    std::string upper = digest;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    passport["integrity"]["digest"] = upper;
    EXPECT_EQ(check_passport_for_export(passport), digest);

    // Member order in the text the page sent changes nothing.
    std::vector<std::string> members;
    // Each member is put at the front, so the list ends up opposite to the iteration: a, b, c
    // becomes c, b, a.
    for (const auto& [key, member] : passport.items())
        members.insert(members.begin(), json(key).dump() + ":" + member.dump());
    std::string reversed = "{";
    // The text starts as a single brace, so a length above 1 means that a member is already there
    // and a comma is due.
    for (const auto& member : members)
        reversed += (reversed.size() > 1 ? "," : "") + member;
    const auto reordered = parse_json_strict(reversed + "}");
    ASSERT_TRUE(reordered.has_value());
    EXPECT_EQ(check_passport_for_export(*reordered), digest);

    // The cap is inclusive: 2097152 bytes pass here, and one more is refused in the next test.
    EXPECT_TRUE(check_passport_for_export(passport_of_size(kPassportMaxBytes)).has_value());
}

TEST(PassportCheck, RefusesInTheCheckOrderWithItsTexts) {
    struct Case {
        const char* why;
        std::function<void(json&)> change;
        // Whether to seal after the change. It is false where the digest itself is the subject, or
        // where the change already gives a sealed passport.
        bool reseal;
        std::string text;
    };
    const std::string incompatible = "Instantane de capacites incompatible avec l'export.";
    const std::string sensitive = "Instantane refuse: un champ sensible ou brut est present.";
    const std::vector<Case> cases = {
        {"wrong schema", [](json& p) { p["schema"] = "kelvanor.ai_capability_passport.v2"; }, true,
         incompatible},
        {"wrong kind", [](json& p) { p["document_kind"] = "snapshot"; }, true, incompatible},
        {"wrong version, checked before size",
         [](json& p) {
             // The padding alone fills the cap, so the size check would refuse this document too
             // if it came first.
             p["passport_version"] = "1.5.0";
             p["padding"] = std::string(kPassportMaxBytes, 'x');
         },
         true, incompatible},
        {"version as a number", [](json& p) { p["passport_version"] = 1.6; }, true, incompatible},
        {"one byte over the size", [](json& p) { p = passport_of_size(kPassportMaxBytes + 1); },
         false, "Instantane de capacites trop volumineux."},
        {"deny word in mixed case inside an array",
         [](json& p) { p["measurements"][1]["Access_Token"] = "x"; }, true, sensitive},
        {"deny word as a nested key", [](json& p) { p["machine"]["HOSTNAME"] = "pc"; }, true,
         sensitive},
        {"wrong canonicalization", [](json& p) { p["integrity"]["canonicalization"] = "json"; },
         true, "Contrat d'integrite de l'instantane invalide."},
        {"missing backend_rederived", [](json& p) { p["assurance"].erase("backend_rederived"); },
         true, "Contrat de preuve invalide: /assurance/backend_rederived doit valoir false."},
        {"identity signature claimed", [](json& p) { p["integrity"]["identity_signature"] = true; },
         true, "Contrat de preuve invalide: /integrity/identity_signature doit valoir false."},
        {"privacy flag as a string", [](json& p) { p["privacy"]["local_generation"] = "true"; },
         true, "Contrat de preuve invalide: /privacy/local_generation doit valoir true."},
        {"digest too short", [](json& p) { p["integrity"]["digest"] = "abc"; }, false,
         "Checksum de l'instantane absent ou invalide."},
        {"digest missing", [](json& p) { p["integrity"].erase("digest"); }, false,
         "Checksum de l'instantane absent ou invalide."},
        {"changed machine.cpu", [](json& p) { p["machine"]["cpu"] = "Intel Core i9"; }, false,
         "Checksum de l'instantane incoherent."},
        {"12.0 read as the backend writes it",
         [](json& p) {
             // Seals with the other number form. The digest is well formed, so it passes the hex
             // test and fails only in the comparison, which needs a number in the fixture that the
             // two forms write differently.
             json unsealed = p;
             unsealed.erase("integrity");
             p["integrity"]["digest"] = canonical_document_digest(unsealed, FloatForm::canonical);
         },
         false, "Checksum de l'instantane incoherent."},
    };
    for (const auto& c : cases) {
        json passport = sealed_passport();
        c.change(passport);
        if (c.reseal)
            seal_passport(passport);
        // Comparing whole results also fails when a passport is wrongly accepted, since a value
        // does not equal an error.
        EXPECT_EQ(check_passport_for_export(passport), Result<std::string>(fail(c.text))) << c.why;
    }
    // A document that is not an object must get the first check's text and not throw.
    EXPECT_EQ(check_passport_for_export(json::array()), Result<std::string>(fail(incompatible)));
}

TEST(SensitiveFields, MatchWholeKeysOnlyAtAnyDepth) {
    // Three of these keys only contain a deny word, and `token` stands here as a value, so nothing
    // matches.
    EXPECT_FALSE(find_sensitive_field(json::parse(
        R"({"tokens_per_second": 40, "prompt_count": 2, "a": [{"secretive": 1}], "b": "token"})")));
    EXPECT_TRUE(find_sensitive_field(json::parse(R"([[{"x": {"Prompt": 1}}]])")));
    // A null value does not excuse the key.
    EXPECT_TRUE(find_sensitive_field(json::parse(R"({"z": {"COOKIE": null}})")));
    // The accented letter makes this another key; a comparison that dropped accents would match
    // it.
    EXPECT_FALSE(find_sensitive_field(json::parse(R"({"tokén": 1})")));
}

} // namespace
} // namespace kelvanor
