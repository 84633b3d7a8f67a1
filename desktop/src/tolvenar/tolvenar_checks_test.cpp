/*
 * Runs the Tolvenar validators over tables of accepted and refused inputs. Some tests compare the
 * exact French message of a refusal, so a reworded message fails here, while others look only at
 * whether the input passes. Cases that share a rule go through one loop, with the input or family
 * name added to the failure output.
 */
#include "tolvenar/tolvenar_checks.hpp"

#include "core/json_reader.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace kelvanor {
namespace {

using nlohmann::json;

// Order and value play no part: b before a passes, and so does a null member. A missing, extra or
// swapped key gives one message, and a document that is no object gives another.
TEST(TolvenarChecks, ExactFieldsComparesMemberSetsOnly) {
    struct Case {
        const char* document;
        std::vector<std::string_view> keys;
        const char* error; // nullptr: accepted
    };
    const Case cases[] = {
        {R"({"b":1,"a":null})", {"a", "b"}, nullptr},
        {R"({})", {}, nullptr},
        {R"({"a":1})", {}, "Champs du resultat pilote inattendus."},
        {R"({"a":1,"b":2,"c":3})", {"a", "b"}, "Champs du resultat pilote inattendus."},
        {R"({"a":1})", {"a", "b"}, "Champs du resultat pilote inattendus."},
        {R"({"a":1,"c":2})", {"a", "b"}, "Champs du resultat pilote inattendus."},
        {R"(["a","b"])", {"a", "b"}, "Objet du resultat pilote absent."},
        {R"("a")", {"a"}, "Objet du resultat pilote absent."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        const auto result =
            require_exact_object_fields(json::parse(c.document), c.keys, "du resultat pilote");
        if (c.error)
            EXPECT_EQ(result.error(), c.error);
        else
            EXPECT_TRUE(result);
    }
}

TEST(TolvenarChecks, IdentifierFamiliesKeepTheirPrefixesAndBounds) {
    using Check = std::function<bool(std::optional<std::string_view>)>;
    struct Family {
        const char* name;
        Check check;
        std::string prefix;
        std::size_t max;
    };
    const Family families[] = {
        {"experiment id", [](auto v) { return is_tolvenar_experiment_id(v); }, "tv-", 80},
        {"run id", [](auto v) { return is_sandbox_run_id(v).has_value(); }, "tvs-", 80},
        {"batch id", [](auto v) { return is_sandbox_batch_id(v).has_value(); }, "tvsb-", 80},
        {"hidden suite", [](auto v) { return is_hidden_suite_id(v); }, "hs-", 64},
        {"pilot slug", [](auto v) { return is_prefixed_slug_id(v, "tvp-"); }, "tvp-", 80},
    };
    for (const auto& f : families) {
        SCOPED_TRACE(f.name);
        // The bound counts the prefix: for "tv-" and 80, padded adds 77 letters, and padded(81)
        // must be refused.
        const auto padded = [&](std::size_t size) {
            return f.prefix + std::string(size - f.prefix.size(), 'a');
        };
        // The bare prefix is accepted, so at least one character after it is not required.
        EXPECT_TRUE(f.check(f.prefix));
        EXPECT_TRUE(f.check(f.prefix + "Az09_-"));
        EXPECT_TRUE(f.check(padded(f.max)));
        EXPECT_FALSE(f.check(padded(f.max + 1)));
        EXPECT_FALSE(f.check(std::nullopt));
        // Drops the prefix's last character, so "tv" alone must not pass for "tv-".
        EXPECT_FALSE(f.check(f.prefix.substr(0, f.prefix.size() - 1)));
        std::string upper = f.prefix;
        for (auto& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_FALSE(f.check(upper + "x"));
        // The first entry is a two-byte UTF-8 letter, which shows that letters outside ASCII are
        // refused.
        for (const char* bad : {"\xC3\xA9", " ", ".", "/", ":"})
            EXPECT_FALSE(f.check(f.prefix + "a" + bad)) << bad;
    }
    EXPECT_EQ(is_sandbox_batch_id("tvsb-x").value(), "tvsb-x");
}

TEST(TolvenarChecks, StackKeysAndCandidateIds) {
    for (const char* key : {"codex-solo", "claude-solo", "ollama-local", "hermes-codex-claude"})
        EXPECT_EQ(tolvenar_stack_key(key).value_or(""), key);
    for (const char* key : {"Codex-solo", "codex-solo ", "", "codex"})
        EXPECT_FALSE(is_tolvenar_stack_key(key)) << key;
    EXPECT_FALSE(is_tolvenar_stack_key(std::nullopt));

    // A single dot between slashes is accepted, while the next list refuses two dots in a row, an
    // empty segment and a leading slash.
    for (const char* id : {"library/model:7b", "a/./b", "m_1-2.q4"})
        EXPECT_EQ(valid_candidate_id(id).value_or(""), id);
    for (const char* id : {"/model", "a//b", "a..b", "a b", "", "mod\xC3\xA8le"})
        EXPECT_FALSE(valid_candidate_id(id)) << id;
    EXPECT_TRUE(valid_candidate_id(std::string(180, 'a')));
    EXPECT_FALSE(valid_candidate_id(std::string(181, 'a')));
    EXPECT_FALSE(valid_candidate_id(std::nullopt));
}

TEST(TolvenarChecks, PublicSeedsAreUnsignedIntegersOnly) {
    // The middle seed is the largest 64-bit unsigned value; the refused list below holds the
    // number one above it.
    const auto seeds = read_public_seeds(*parse_json_strict("[0, 18446744073709551615, 17011]"));
    ASSERT_TRUE(seeds);
    EXPECT_EQ(*seeds, (std::vector<std::uint64_t>{0, 18446744073709551615ull, 17011}));
    EXPECT_EQ(next_public_seed(json(3)).value(), 3u);
    // 17011.0 and 1e3 are whole numbers but are written as floating point, so they are refused
    // like 1.5. One bad entry refuses the list: [1, -1] fails although 1 is valid.
    for (const char* bad : {"[-1]", "[1.5]", "[17011.0]", "[1e3]", "[null]", R"(["17011"])",
                            "[1, -1]", "[18446744073709551616]"}) {
        EXPECT_EQ(read_public_seeds(*parse_json_strict(bad)).error(),
                  "Seed public Tolvenar invalide.")
            << bad;
    }
}

} // namespace
} // namespace kelvanor
