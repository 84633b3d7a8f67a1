/*
 * Exercises generation, validation and receipts of the hidden suite on fixed entropy, so expected
 * seeds and messages can be written out in advance. The refusal tests start from one valid
 * document, apply a single change, usually seal it again and compare the message. Because
 * validators stop at the first failure, a case aimed at a late check must leave the earlier ones
 * satisfied.
 */
#include "tolvenar/hidden_suite.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace kelvanor {
namespace {

// Fills the nonce part (bytes 0 to 31) and the seed part separately, at exactly the size that
// generation asks for with this count.
std::vector<std::uint8_t> entropy_of(std::size_t count, std::uint8_t nonce_byte,
                                     std::uint8_t seed_byte) {
    std::vector<std::uint8_t> bytes(hidden_suite_entropy_bytes(count), seed_byte);
    std::fill(bytes.begin(), bytes.begin() + 32, nonce_byte);
    return bytes;
}

// The shared valid suite of the validation and receipt tests: five seeds, a nonce of repeated 0x5a
// and a fixed time, so each call builds the same document.
json sealed_suite() {
    auto entropy = entropy_of(5, 0x5a, 0);
    // 37 is odd, so the 40 seed bytes all differ modulo 256: byte 32 is 1184 % 256 = 160, byte 33
    // is 197. The seeds thus come from varied bytes and not from the collision step.
    for (std::size_t i = 32; i < entropy.size(); ++i)
        entropy[i] = static_cast<std::uint8_t>(i * 37);
    auto suite = generate_hidden_suite(entropy, 5, 1'760'000'000'000);
    EXPECT_TRUE(suite.has_value()) << suite.error();
    return *suite;
}

// Changes the suite, then seals it again so only the changed check can fail.
json resealed(json suite, const std::function<void(json&)>& change) {
    // The suite was taken by value, so the caller's document stays as it was and can serve the
    // next case.
    change(suite);
    return *attach_hidden_suite_integrity(std::move(suite));
}

TEST(HiddenSuiteGeneration, SeedsComeFromLittleEndianEntropyInDrawOrder) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> entropy;
        std::size_t count;
        std::vector<std::uint64_t> seeds; // empty: the refusal
    };
    // Sets all 8 bytes of the first seed. 2^64 - 1 modulo 4000000000 is 1709551615, and adding the
    // floor gives 1709651615; the four zero groups after it start again at 100000.
    auto first_ff = entropy_of(5, 0, 0);
    std::fill(first_ff.begin() + 32, first_ff.begin() + 40, 0xFF);
    auto second_one = entropy_of(3, 0, 0);
    // Byte 40 is the first byte of the second seed, so x is 1 and the seed 100001. The third group
    // is zero: 100000 is taken, 100001 is taken, so it becomes 100002.
    second_one[40] = 1; // little-endian: the lowest byte
    // The buffers for counts 2 and 17 have the full length for their count, so only the range
    // check can refuse them. The last case has a valid count but 71 bytes where 72 are needed.
    const Case cases[] = {
        {"all-zero tail collides upward",
         entropy_of(5, 0xab, 0),
         5,
         {100000, 100001, 100002, 100003, 100004}},
        {"0xFF..FF mod 4e9", first_ff, 5, {1709651615, 100000, 100001, 100002, 100003}},
        {"low byte first", second_one, 3, {100000, 100001, 100002}},
        {"count 2", entropy_of(2, 0, 0), 2, {}},
        {"count 17", entropy_of(17, 0, 0), 17, {}},
        {"buffer one byte short", std::vector<std::uint8_t>(71), 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto suite = generate_hidden_suite(c.entropy, c.count, 42);
        // A refused generation must stop here, since the checks below dereference the result.
        if (c.seeds.empty()) {
            ASSERT_FALSE(suite.has_value());
            EXPECT_EQ(suite.error(), "Entropie Hidden Suite insuffisante.");
            continue;
        }
        ASSERT_TRUE(suite.has_value()) << suite.error();
        EXPECT_EQ(collect_unsigned_integers((*suite)["hidden_seeds"]), c.seeds);
        EXPECT_TRUE(validate_hidden_suite(*suite).has_value());
    }
    // Entropy bytes 0..31 are the nonce, high nibble first.
    auto suite = generate_hidden_suite(entropy_of(3, 0xa5, 0), 3, 42);
    // The byte 0xa5 has two different nibbles, so writing them in the wrong order would give "5a"
    // and fail the comparison.
    std::string nonce;
    for (int i = 0; i < 32; ++i)
        nonce += "a5";
    EXPECT_EQ((*suite)["seal_nonce_hex"], nonce);
    // The id covers the nonce, the seeds and the checks.
    EXPECT_EQ((*suite)["suite_id"].get<std::string>().size(), 27u);
    // Recomputing from the stored members shows that the id depends on nothing outside the
    // document but the benchmark id.
    EXPECT_EQ((*suite)["suite_id"],
              hidden_suite_id((*suite)["seal_nonce_hex"], (*suite)["hidden_seeds"],
                              (*suite)["private_checks"]));
}

TEST(HiddenSuiteValidation, EachCheckFailsWithItsOwnMessageFirstFailureWins) {
    struct Case {
        const char* name;
        std::function<json(json)> mutate;
        const char* message;
    };
    // Builds a mutation that writes one value at a JSON pointer and seals again. The outer lambda
    // copies the value because the returned one runs later, from the case table, when the argument
    // is gone.
    const auto set = [](const char* pointer, json value) {
        return [pointer, value](json suite) {
            return resealed(std::move(suite),
                            [&](json& s) { s[json::json_pointer(pointer)] = value; });
        };
    };
    // The cases follow the validator's order: contract, nonce, seeds, checks, identity, digest.
    // The edited seed 123457 is within range, so it gets past the seed check and is refused only
    // by the id, which no longer matches.
    const Case cases[] = {
        {"schema", set("/schema", "kelvanor.tolvenar_hidden_suite.v2"),
         "Contrat Hidden Suite non conforme."},
        {"storage", set("/storage", "roaming"), "Contrat Hidden Suite non conforme."},
        {"encrypted flag", set("/security/encrypted_at_rest", true),
         "Contrat Hidden Suite non conforme."},
        {"isolation flag as text", set("/isolation/evaluator_isolated", "false"),
         "Contrat Hidden Suite non conforme."},
        {"short nonce", set("/seal_nonce_hex", "abc"), "Nonce Hidden Suite invalide."},
        {"seeds not an array", set("/hidden_seeds", 5), "Seeds prives absents."},
        {"repeated seed", set("/hidden_seeds", json::array({100000, 100000, 100002})),
         "Seeds prives Hidden Suite invalides."},
        {"float seed", set("/hidden_seeds", json::parse("[100000.0, 100001, 100002]")),
         "Seeds prives Hidden Suite invalides."},
        {"text seed", set("/hidden_seeds", json::array({"123456", 100001, 100002})),
         "Seeds prives Hidden Suite invalides."},
        {"seed below the floor", set("/hidden_seeds", json::array({99999, 100001, 100002})),
         "Seeds prives Hidden Suite invalides."},
        {"two seeds", set("/hidden_seeds", json::array({100000, 100001})),
         "Seeds prives Hidden Suite invalides."},
        {"checks missing", set("/private_checks", nullptr), "Checks prives absents."},
        {"checks reordered",
         [](json suite) {
             // The set of ids stays the same and only the order changes.
             return resealed(std::move(suite), [](json& s) {
                 std::swap(s["private_checks"][0], s["private_checks"][1]);
             });
         },
         "Checks prives Hidden Suite modifies."},
        // An upper-case nonce passes the hex check, then changes the identity.
        {"upper-case nonce",
         [](json suite) {
             return resealed(std::move(suite),
                             [](json& s) { s["seal_nonce_hex"] = std::string(64, 'A'); });
         },
         "Identite Hidden Suite incoherente."},
        {"edited seed, id kept", set("/hidden_seeds/0", 123457),
         "Identite Hidden Suite incoherente."},
        {"upper-case digest",
         [](json suite) {
             // Not sealed again, since sealing would write a fresh digest. The upper-case form
             // still counts as a digest, so the message is the mismatch one and not the "absente
             // ou invalide" one.
             std::string digest = suite["integrity"]["digest"];
             for (char& c : digest)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             suite["integrity"]["digest"] = digest;
             return suite;
         },
         "Empreinte de la Hidden Suite incoherente."},
        {"digest missing",
         [](json suite) {
             suite.erase("integrity");
             return suite;
         },
         "Empreinte de la Hidden Suite absente ou invalide."},
    };
    const json valid = sealed_suite();
    ASSERT_TRUE(validate_hidden_suite(valid).has_value());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each mutation takes its suite by value, so changes do not add up from one case to the
        // next.
        auto checked = validate_hidden_suite(c.mutate(valid));
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error(), c.message);
    }
    // Lookups by pointer find nothing in an array, so the contract check refuses it without an
    // exception.
    EXPECT_EQ(validate_hidden_suite(json::array()).error(), "Contrat Hidden Suite non conforme.");
}

TEST(HiddenSuiteValidation, AHighSeedWithAMatchingIdAndASuiteWithoutTimeAreValid) {
    json suite = sealed_suite();
    // One above the highest seed generation can reach: 4000099999 plus 15 collision steps is
    // 4000100014. Validation has no ceiling, so it must accept the value.
    suite["hidden_seeds"][0] = 4000100015u;
    // The id has to follow the new seed, or the identity check would refuse the suite before the
    // digest is looked at.
    suite["suite_id"] =
        hidden_suite_id(suite["seal_nonce_hex"], suite["hidden_seeds"], suite["private_checks"]);
    // No check reads the creation time; the receipt is expected to show null in its place.
    suite.erase("created_at_ms");
    suite = *attach_hidden_suite_integrity(suite);
    ASSERT_TRUE(validate_hidden_suite(suite).has_value());
    auto receipt = hidden_suite_receipt(suite);
    ASSERT_TRUE(receipt.has_value()) << receipt.error();
    EXPECT_TRUE((*receipt)["created_at_ms"].is_null());
}

TEST(HiddenSuiteReceipt, CarriesCountsAndDigestsButNoSecretAndIsStable) {
    const json suite = sealed_suite();
    const json receipt = *hidden_suite_receipt(suite);
    // Compares the serialized text, so two receipts of one suite must match byte for byte.
    EXPECT_EQ(receipt.dump(), hidden_suite_receipt(suite)->dump());
    EXPECT_TRUE(validate_hidden_suite_receipt(receipt).has_value());
    EXPECT_EQ(receipt["suite_id"], suite["suite_id"]);
    EXPECT_EQ(receipt["suite_digest"], suite["integrity"]["digest"]);
    EXPECT_EQ(receipt["hidden_seeds_total"], 5);
    EXPECT_EQ(receipt["private_checks_total"], 5);
    // Searching the whole serialized receipt finds a leaked nonce, seed or check id under any
    // member, including one added later.
    const std::string text = receipt.dump();
    EXPECT_EQ(text.find(suite["seal_nonce_hex"].get<std::string>()), std::string::npos);
    for (const auto& seed : suite["hidden_seeds"])
        EXPECT_EQ(text.find(seed.dump()), std::string::npos);
    for (const auto id : kPrivateCheckIds)
        EXPECT_EQ(text.find(id), std::string::npos);
    EXPECT_EQ(hidden_suite_receipt(json::object()).error(), "Contrat Hidden Suite non conforme.");
}

TEST(HiddenSuiteReceipt, ValidatorRefusesEachBrokenMemberAndAcceptsAThirdBlocker) {
    struct Case {
        const char* name;
        const char* pointer;
        json value;
        const char* message; // nullptr: accepted
    };
    // Index 2 is one past the two blockers, so writing through the pointer appends a third. The
    // total 5.0 has the right value but is refused because only integers count as totals.
    const Case cases[] = {
        {"third blocker", "/readiness/blockers/2", "extra_blocker", nullptr},
        {"id exactly hs-", "/suite_id", "hs-", nullptr},
        {"schema", "/schema", "kelvanor.tolvenar_hidden_suite_receipt.v2",
         "Recu Hidden Suite non conforme."},
        {"contents returned", "/privacy/suite_contents_returned", true,
         "Recu Hidden Suite non conforme."},
        {"not sealed", "/readiness/locally_sealed", false, "Recu Hidden Suite non conforme."},
        {"eligible", "/readiness/scientific_eligible", true, "Recu Hidden Suite non conforme."},
        {"blockers missing", "/readiness/blockers", nullptr,
         "Blocages du recu Hidden Suite absents."},
        {"one blocker", "/readiness/blockers", json::array({"worker_sandbox_not_implemented"}),
         "Blocages du recu Hidden Suite incomplets."},
        {"upper-case prefix", "/suite_id", "HS-abc", "Identite du recu Hidden Suite invalide."},
        {"id with a dot", "/suite_id", "hs-a.b", "Identite du recu Hidden Suite invalide."},
        {"short digest", "/suite_digest", "abc", "Identite du recu Hidden Suite invalide."},
        {"17 seeds", "/hidden_seeds_total", 17, "Compteurs du recu Hidden Suite invalides."},
        {"float total", "/hidden_seeds_total", 5.0, "Compteurs du recu Hidden Suite invalides."},
        {"four checks", "/private_checks_total", 4, "Compteurs du recu Hidden Suite invalides."},
    };
    const json receipt = *hidden_suite_receipt(sealed_suite());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sealing again keeps the digest valid, so a refusal comes from the changed member, and
        // the two accepted cases can pass the final digest check.
        const json changed =
            resealed(receipt, [&](json& r) { r[json::json_pointer(c.pointer)] = c.value; });
        auto checked = validate_hidden_suite_receipt(changed);
        if (!c.message) {
            EXPECT_TRUE(checked.has_value()) << checked.error();
            continue;
        }
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error(), c.message);
    }
    // The digest is checked last, so every other member must stay valid for this message to
    // appear.
    json upper = receipt;
    std::string digest = upper["integrity"]["digest"];
    for (char& c : digest)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper["integrity"]["digest"] = digest;
    EXPECT_EQ(validate_hidden_suite_receipt(upper).error(),
              "Empreinte du recu Hidden Suite incoherente.");
}

} // namespace
} // namespace kelvanor
