/*
 * Covers sealing, the order of the integrity checks, the user text rule and equality by number
 * kind. The integrity cases start from one sealed document, damage a copy and compare the exact
 * error text, since which message wins shows which check ran first.
 */
#include "tolvenar_stack_arena/stack_documents.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// Takes a copy, so the caller's document stays unsealed. A failed sealing is recorded but does not
// stop the test, as a fatal assertion cannot be used in a function that returns a value.
json sealed(json document) {
    EXPECT_TRUE(seal_stack_document(document));
    return document;
}

TEST(StackDocuments, SealingIsStableAndNormalisesIntegralFloats) {
    const json once = sealed({{"cost", 3.0}, {"name", "a"}});
    // Sealing again must leave the old block out of the digest, or the second digest would cover
    // the first and differ.
    const json twice = sealed(once);
    EXPECT_EQ(once["integrity"]["digest"], twice["integrity"]["digest"]);
    const json integer = sealed({{"cost", 3}, {"name", "a"}});
    EXPECT_EQ(once["integrity"]["digest"], integer["integrity"]["digest"]);
    // The kind is asked for directly because `==` would also accept 3.0 as equal to 3.
    EXPECT_TRUE(once["cost"].is_number_unsigned());
    EXPECT_EQ(once["integrity"]["kind"], "integrity_digest_not_signature");
    EXPECT_EQ(once["integrity"]["provenance_authenticated"], false);
    json not_object = json::array();
    EXPECT_EQ(seal_stack_document(not_object).error(), "Document Tolvenar Stack Arena invalide.");
}

TEST(StackDocuments, IntegrityChecksKeepTheirOrder) {
    const json good = sealed({{"flag", false}, {"n", 1}});
    const std::string label = "du plan Stack Arena";
    const std::string signature =
        "Le controle d'integrite du plan Stack Arena ne doit pas etre presente comme une "
        "signature.";
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        std::string expected;
    };
    // An empty `expected` means the document must pass.
    const std::vector<Case> cases = {
        {"untouched", [](json&) {}, ""},
        {"no digest", [](json& d) { d["integrity"].erase("digest"); },
         "Empreinte du plan Stack Arena absente."},
        {"short digest", [](json& d) { d["integrity"]["digest"] = "abc"; },
         "Empreinte du plan Stack Arena absente."},
        {"upper-case digest",
         [](json& d) {
             // The changed digest still has the shape of a SHA-256 in hex, so the refusal comes
             // from the comparison and reads "incoherente", not "absente".
             std::string digest = d["integrity"]["digest"];
             for (char& c : digest)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             d["integrity"]["digest"] = digest;
         },
         "Empreinte du plan Stack Arena incoherente."},
        {"no provenance member", [](json& d) { d["integrity"].erase("provenance_authenticated"); },
         signature},
        {"provenance claimed", [](json& d) { d["integrity"]["provenance_authenticated"] = true; },
         signature},
        // The kind is read before the digest is recomputed.
        {"edited body and wrong kind",
         [](json& d) {
             // The edited flag alone would give "incoherente", as the next case shows. Getting the
             // signature text instead proves that the kind is looked at first.
             d["flag"] = true;
             d["integrity"]["kind"] = "signature";
         },
         signature},
        {"edited body", [](json& d) { d["flag"] = true; },
         "Empreinte du plan Stack Arena incoherente."},
        {"number turned text", [](json& d) { d["n"] = "1"; },
         "Empreinte du plan Stack Arena incoherente."},
        {"reordered is the same", [](json& d) { d = json::parse(d.dump()); }, ""},
    };
    for (const auto& c : cases) {
        // Each edit works on a fresh copy, so damage never carries over into the next case.
        json document = good;
        c.edit(document);
        const auto checked = check_stack_document_integrity(document, label);
        if (c.expected.empty()) {
            ASSERT_TRUE(checked) << c.name;
            // On success the answer is the stored digest itself, which callers can use without
            // another lookup.
            EXPECT_EQ(*checked, good["integrity"]["digest"]) << c.name;
        } else {
            ASSERT_FALSE(checked) << c.name;
            EXPECT_EQ(checked.error(), c.expected) << c.name;
        }
    }
}

TEST(StackDocuments, UserTextRule) {
    // 96 letters of two UTF-8 bytes each make 192 bytes, so a limit counted in bytes would refuse
    // this text.
    std::string e96;
    for (int i = 0; i < 96; ++i)
        e96 += "é";
    struct Case {
        std::string text;
        const char* trimmed; // nullptr: refused
    };
    // Length is judged after trimming: "  A  " has five characters but only one is left, below the
    // minimum of 2. Tabs and line breaks are trimmed at the ends yet refused inside the text.
    const std::vector<Case> cases = {
        {"Ab", "Ab"},
        {"  A  ", nullptr},
        {"\xC2\xA0Stack a\xC2\xA0", "Stack a"}, // no-break spaces trimmed
        {"\tStack b\n", "Stack b"},
        {"Sta\tck", nullptr},
        {"Sta\nck", nullptr},
        {"Stack <b>", nullptr},
        {"<Stack", nullptr},
        {"Stack\xC2\x85z", nullptr}, // C1 control inside
    };
    for (const auto& c : cases) {
        const auto checked = check_stack_text(c.text, 2, 96, "Nom de la stack");
        if (c.trimmed) {
            ASSERT_TRUE(checked) << c.text;
            EXPECT_EQ(*checked, c.trimmed);
        } else {
            ASSERT_FALSE(checked) << c.text;
            EXPECT_EQ(checked.error(), "Nom de la stack invalide.");
        }
    }
    // Both sides of the upper limit: 96 characters pass, 97 do not.
    EXPECT_TRUE(check_stack_text(e96, 2, 96, "Nom de la stack"));
    EXPECT_FALSE(check_stack_text(e96 + "é", 2, 96, "Nom de la stack"));
}

TEST(StackDocuments, KindAwareEquality) {
    // Member order does not count, the number kind does, and a null member is not the same as no
    // member.
    EXPECT_TRUE(same_json_value(json{{"a", 4}, {"b", {1, 2}}}, json{{"b", {1, 2}}, {"a", 4}}));
    EXPECT_FALSE(same_json_value(json{{"a", 4}}, json{{"a", 4.0}}));
    EXPECT_FALSE(same_json_value(json{{"a", 4}}, json{{"a", 4}, {"b", nullptr}}));
}

} // namespace
} // namespace kelvanor
