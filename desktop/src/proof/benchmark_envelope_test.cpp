/*
 * Drives the envelope check with one accepted envelope and with changes made to it. A table of
 * cases pins the refusal texts and, through envelopes with two faults, which check speaks first.
 * Further tests cover null, the byte limit, the key walk alone and an envelope read from a fixture
 * file. The builders return a new value at each call, so a change made for one case does not reach
 * the next.
 */
#include "proof/benchmark_envelope.hpp"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>

namespace kelvanor {
namespace {

json part(const char* schema) {
    return json{{"schema", schema}};
}

// The smallest envelope every check accepts, with the real documents' kinds
// of keys that look private but are not.
json envelope() {
    // The text `hostname` is a refused key used here as a value, and names such as prompt_sha256
    // only contain a refused word. A walk that read values, or one that matched parts of keys,
    // would therefore refuse this envelope.
    return json{
        {"schema", "kelvanor.benchmark_proof_envelope.v1"},
        {"protocol",
         {{"schema", "kelvanor.benchmark_protocol.v2"},
          {"binding", {{"prompt_sha256", std::string(64, 'a')}, {"prompt_kind", "custom"}}},
          {"measurement", {{"prompt_tokens_per_second", 180.5}}}}},
        {"bottleneck", part("kelvanor.bottleneck_explainer.v1")},
        {"decision", part("kelvanor.measured_decision.v1")},
        {"proof_card",
         {{"schema", "kelvanor.proof_card.v1"},
          {"privacy", {{"raw_prompt_included", false}}},
          {"gpu", {{"gpu_hostname", "hostname"}}}}},
    };
}

TEST(BenchmarkEnvelope, ChecksInOrderWithExactMessages) {
    struct Case {
        const char* name;
        std::function<json()> proof;
        const char* expected; // nullptr: accepted
    };
    // Turns a change into a function that builds a fresh envelope and applies the change to it.
    // The loop below calls an accepted case's function twice, once for the check and once for the
    // comparison, so it must give an equal value each time.
    const auto with = [](auto change) {
        return [change] {
            json value = envelope();
            change(value);
            return value;
        };
    };
    const std::vector<Case> cases = {
        {"real-looking keys pass", envelope, nullptr},
        {"no decision passes", with([](json& v) { v.erase("decision"); }), nullptr},
        {"a list", [] { return json::array(); }, "Enveloppe de preuve benchmark invalide."},
        {"a text", [] { return json("x"); }, "Enveloppe de preuve benchmark invalide."},
        {"an empty object", [] { return json::object(); },
         "Schéma d'enveloppe de preuve benchmark refusé."},
        {"schema not text", with([](json& v) { v["schema"] = 1; }),
         "Schéma d'enveloppe de preuve benchmark refusé."},
        {"other envelope version",
         with([](json& v) { v["schema"] = "kelvanor.benchmark_proof_envelope.v2"; }),
         "Schéma d'enveloppe de preuve benchmark refusé."},
        {"no protocol", with([](json& v) { v.erase("protocol"); }),
         "Preuve benchmark incomplète : protocol absent."},
        {"protocol as text",
         with([](json& v) { v["protocol"] = "kelvanor.benchmark_protocol.v2"; }),
         "Schéma de preuve benchmark refusé : protocol."},
        {"protocol v1",
         with([](json& v) { v["protocol"]["schema"] = "kelvanor.benchmark_protocol.v1"; }),
         "Schéma de preuve benchmark refusé : protocol."},
        {"no bottleneck", with([](json& v) { v.erase("bottleneck"); }),
         "Preuve benchmark incomplète : bottleneck absent."},
        {"bottleneck without schema", with([](json& v) { v["bottleneck"] = json::object(); }),
         "Schéma de preuve benchmark refusé : bottleneck."},
        {"decision null", with([](json& v) { v["decision"] = nullptr; }),
         "Schéma de preuve benchmark refusé : decision."},
        {"no card", with([](json& v) { v.erase("proof_card"); }),
         "Preuve benchmark incomplète : proof_card absent."},
        {"card of another version",
         with([](json& v) { v["proof_card"]["schema"] = "kelvanor.proof_card.v2"; }),
         "Schéma de preuve benchmark refusé : proof_card."},
        {"the protocol is checked before a missing card", with([](json& v) {
             // Two faults at once: the card is missing and the protocol is the number 1. The
             // protocol's text must win because that part is checked first.
             v.erase("proof_card");
             v["protocol"] = 1;
         }),
         "Schéma de preuve benchmark refusé : protocol."},
        {"HostName in a list inside the card", with([](json& v) {
             // The walk has to go through the card, its list and the object in that list to reach
             // this key, which matches `hostname` once lowered.
             v["proof_card"]["notes"] = json::array({json::object({{"HostName", "x"}})});
         }),
         "Enveloppe de preuve refusée : donnée privée ou contenu brut."},
        {"machine_key at the top", with([](json& v) { v["machine_key"] = "k"; }),
         "Enveloppe de preuve refusée : donnée privée ou contenu brut."},
        {"OUTPUT_PREVIEW in the decision",
         with([](json& v) { v["decision"]["OUTPUT_PREVIEW"] = ""; }),
         "Enveloppe de preuve refusée : donnée privée ou contenu brut."},
        {"a private key ahead of a bad card is the card's fault first", with([](json& v) {
             // `prompt` is refused by the key walk, but the walk runs only after the parts have
             // passed, so the card, now an array, is reported instead.
             v["prompt"] = "x";
             v["proof_card"] = json::array();
         }),
         "Schéma de preuve benchmark refusé : proof_card."},
        {"invalid UTF-8 cannot be written",
         with([](json& v) { v["proof_card"]["note"] = std::string("\xff"); }),
         "Preuve benchmark illisible: "},
    };
    for (const auto& c : cases) {
        const auto checked = check_benchmark_proof_envelope(c.proof());
        if (c.expected == nullptr) {
            // The error is streamed only when the assertion fails, which is when the result holds
            // one.
            ASSERT_TRUE(checked.has_value()) << c.name << ": " << checked.error();
            EXPECT_EQ(*checked, c.proof()) << c.name;
        } else {
            ASSERT_FALSE(checked.has_value()) << c.name;
            EXPECT_TRUE(checked.error().starts_with(c.expected))
                << c.name << ": " << checked.error();
            // An expected text that ends in a colon and a space is a prefix: what follows is the
            // JSON library's own message, so only its presence is asserted. The other texts must
            // match in full.
            if (std::string(c.expected).ends_with(": ")) {
                EXPECT_GT(checked.error().size(), std::string(c.expected).size()) << c.name;
            } else {
                EXPECT_EQ(checked.error(), c.expected) << c.name;
            }
        }
    }
}

TEST(BenchmarkEnvelope, AbsentOrNullProofSendsNull) {
    const auto checked = check_benchmark_proof_envelope(json(nullptr));
    ASSERT_TRUE(checked.has_value());
    EXPECT_TRUE(checked->is_null());
}

TEST(BenchmarkEnvelope, SizeLimitCountsCompactBytes) {
    const auto of_size = [](std::size_t bytes) {
        json value = envelope();
        // The member is in place before the base is measured, so its key and quotes are counted
        // and each 'x' adds exactly one byte: with a base of 900, 48252 of them reach 49152.
        // `bytes` must not be below the base, as the subtraction is unsigned.
        value["proof_card"]["padding"] = "";
        const std::size_t base = value.dump().size();
        value["proof_card"]["padding"] = std::string(bytes - base, 'x');
        EXPECT_EQ(value.dump().size(), bytes);
        return value;
    };
    // Both sides of the limit are tried, which would catch a `>` turned into `>=`.
    EXPECT_TRUE(check_benchmark_proof_envelope(of_size(49'152)).has_value());
    EXPECT_EQ(check_benchmark_proof_envelope(of_size(49'153)).error(),
              "Enveloppe de preuve benchmark trop volumineuse.");
}

TEST(BenchmarkEnvelope, WalkReadsKeysNeverTexts) {
    // The inner braces hold two plain texts, so the library builds an array from them and not an
    // object with a `token` key; the refused words stand here only as values.
    EXPECT_FALSE(find_private_envelope_field(
        json{{"gpu_hostname", "hostname"}, {"list", {"token", "path"}}}));
    // `Ip` becomes `ip` before the comparison, and the object that holds it lies inside arrays,
    // which the walk must enter.
    EXPECT_TRUE(find_private_envelope_field(json::array({json::array({json{{"Ip", 1}}})})));
    // Only ASCII letters are lowered: a key with a non-ASCII capital is another key.
    EXPECT_FALSE(find_private_envelope_field(json{{"\xC3\x89MAIL", 1}}));
}

// The page's test writes this envelope with the page's own code; it must
// pass here as it is, through the strict reader the command uses.
TEST(BenchmarkEnvelope, AnEnvelopeBuiltByThePagePassesUnchanged) {
    std::ifstream in(std::string(KELVANOR_FIXTURES_DIR) + "/proof/page-envelope.json");
    // Asserted before parsing, so that a missing fixture is reported as such and not as a JSON
    // error.
    ASSERT_TRUE(in.good());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto envelope = parse_json_strict(text);
    ASSERT_TRUE(envelope.has_value()) << envelope.error();
    const auto checked = check_benchmark_proof_envelope(*envelope);
    ASSERT_TRUE(checked.has_value()) << checked.error();
    EXPECT_EQ(*checked, *envelope);
}

} // namespace
} // namespace kelvanor
