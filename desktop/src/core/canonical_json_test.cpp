/*
 * Pins the canonical text byte for byte, then what is built on it: digests, the growing-array
 * digest, normalisation, the hex test and sealing. Expected values are literals written here, a
 * fixture table of float bit patterns, or a second route to the same answer, such as a compact
 * dump hashed in one go or a whole digest beside an incremental one. Case tables carry names that
 * are printed on failure, so the broken input can be found without a debugger.
 */
#include "core/canonical_json.hpp"

#include "core/sha256.hpp"

#include <bit>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace kelvanor {
namespace {

json parse(std::string_view text) {
    auto value = parse_json_strict(text);
    // The streamed part is evaluated only when the expectation fails, so error() is not called on
    // a result that holds a value.
    EXPECT_TRUE(value.has_value()) << value.error();
    // A failed parse is recorded and the test goes on with a null json.
    return value.value_or(json());
}

TEST(CanonicalText, EdgeCases) {
    struct Case {
        const char* name;
        json value;
        const char* expected;
    };
    // Byte order puts "B" (0x42) before "a" (0x61), "a" before the longer "aa", and "é" last
    // because its UTF-8 form starts with 0xC3. Some literals are split after a hex escape, since
    // such an escape swallows every hex digit that follows: "\x01bc" unsplit would be read as one
    // escape, not three characters.
    const Case cases[] = {
        {"nested, sorted, newline escaped", parse(R"({"b":1,"a":[true,null,"x\ny"]})"),
         R"({"a":[true,null,"x\ny"],"b":1})"},
        {"keys by bytes", parse(R"({"a":1,"B":2,"é":3,"aa":4})"),
         "{\"B\":2,\"a\":1,\"aa\":4,\"é\":3}"},
        {"objects inside arrays sorted, arrays kept",
         parse(R"([{"z":1,"y":[3,1]},{"b":{"d":1,"c":2}}])"),
         R"([{"y":[3,1],"z":1},{"b":{"c":2,"d":1}}])"},
        {"control escapes", json("\x1f\x08\t\n\x0c\r\x01\x7f"),
         R"("\u001f\b\t\n\f\r\u0001)"
         "\x7f\""},
        {"slash and é unescaped", json("a/b é \"q\" \\"), "\"a/b é \\\"q\\\" \\\\\""},
        // Strings of up to three bytes are checked at their first, middle
        // and last byte only: an escape at each place.
        {"short strings escaped anywhere",
         json::array({"", "\"", "\n", "\tb", "a\\",
                      "\x01"
                      "bc",
                      "a\x1f"
                      "c",
                      "ab\"", "abc"}),
         R"(["","\"","\n","\tb","a\\","\u0001bc","a\u001fc","ab\"","abc"])"},
        {"integer 2", parse("2"), "2"},
        {"float 2.0", parse("2.0"), "2.0"},
        {"negative integer", parse("-17"), "-17"},
        {"largest unsigned", parse("18446744073709551615"), "18446744073709551615"},
        {"smallest signed", json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {"zero and negative zero", json::array({0.0, -0.0}), "[0.0,-0.0]"},
        {"no whitespace", parse(" { \"a\" : [ 1 , { } , [ ] ] } "), R"({"a":[1,{},[]]})"},
        {"non-finite built in code", json(std::nan("")), "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canonical_text(c.value), c.expected) << c.name;
}

// The writer hands its text to SHA-256 a block at a time and writes tokens
// through a raw pointer; on documents without floats its text must be what a
// compact dump writes (the same escapes, keys in byte order), and its digest
// the hash of that text, also where strings and escapes straddle a block.
TEST(CanonicalText, SameTextAsACompactDumpAcrossBlocks) {
    json many = json::array();
    // Each row is appended as an object, because `many` is an array and both inner pairs start
    // with a string. Written out, the 3000 rows come to more than 120,000 bytes.
    for (int i = 0; i < 3000; ++i)
        many.push_back({{"i", i}, {"s", "ligne " + std::to_string(i) + " é\t\"q\"\n\x01"}});
    std::string escapes;
    // A quote, a backslash, a control byte and é are written as 2, 2, 6 and 2 bytes, so 20,000
    // rounds turn 100,000 bytes of input into 240,000 bytes of escaped text.
    for (int i = 0; i < 20000; ++i)
        escapes += "\"\\\x1f\u00e9";
    struct Case {
        const char* name;
        json value;
    };
    const Case cases[] = {
        {"unicode and escapes",
         parse(R"({"é":"\u2028\ud83d\ude00","a":"\u0000\u007f","\"":"\\"})")},
        {"deep nesting",
         parse(R"({"a":[[[[{"b":[{},[],{"c":null}]}]]]],"A":{"z":{"y":{"x":false}}}})")},
        {"integers at their limits", json::array({0, -1, std::numeric_limits<std::int64_t>::min(),
                                                  std::numeric_limits<std::uint64_t>::max()})},
        {"a string longer than a block", json(std::string(200 * 1024, 'x'))},
        {"escapes across blocks", json(escapes)},
        {"members across blocks", json{{"rows", many}, {"after", true}}},
    };
    for (const auto& c : cases) {
        // dump() without arguments is compact and leaves non-ASCII characters unescaped, which
        // makes it an independent reference for these cases.
        const std::string dumped = c.value.dump();
        EXPECT_EQ(canonical_text(c.value), dumped) << c.name;
        EXPECT_EQ(canonical_document_digest(c.value), sha256_hex(dumped)) << c.name;
        // Starting from a string that is not empty shows that the writer appends and keeps what
        // was there.
        std::string appended = "prefix:";
        write_recursive_key_sort_json(c.value, appended);
        EXPECT_EQ(appended, "prefix:" + dumped) << c.name;
    }
}

// Proofs and ledger seals hold digests of these bytes: a document with every
// kind of member keeps exactly the text (and so the digest) it had when
// those were written, in both float forms.
TEST(CanonicalText, MixedDocumentKeepsItsBytes) {
    // The members are given out of order, and `nums` mixes integers with floats of many sizes.
    // 9.999999999999999e22 reads as the same double as 1e23, so both expected lists end in the
    // shorter 1e+23.
    const json doc = parse(
        R"({"𝄞":"clé au-delà de U+FFFF","ﬀ":"ligature","é":"\u2028😀",)"
        R"("a":"\u0000\u0001\u001f\u007f\b\f\n\r\t\"\\/","B":[],"":{},)"
        R"("nums":[0,-0.0,0.0,1.0,-1.0,2.5,1e15,1e16,1e21,1e22,1e-5,1e-6,1e-7,5e-324,)"
        R"(1.7976931348623157e308,0.1,0.30000000000000004,123456789012345680000.0,-1.5e-300,)"
        R"(9007199254740993,-9223372036854775808,18446744073709551615,17.571428571428573,)"
        R"(4.5e-07,0.000123,1234.5678,100.0,-0.5,2.220446049250313e-16,4.35,9.999999999999999e22],)"
        R"("nest":{"z":[{"b":{"d":[[]],"c":{}},"a":null}],"A":[true,false,{"y":[1,[2,[3]]]}]}})");
    // The expected text is cut around the numbers, the only part that depends on the float form.
    // "nest" precedes "nums" because e sorts before u, and the empty key comes first of all.
    const std::string head = R"({"":{},"B":[],"a":"\u0000\u0001\u001f)"
                             "\x7f"
                             R"(\b\f\n\r\t\"\\/","nest":{"A":[true,false,{"y":[1,[2,[3]]]}],)"
                             R"("z":[{"a":null,"b":{"c":{},"d":[[]]}}]},"nums":[)";
    // Byte order of UTF-8 keys: U+FB00 before U+1D11E, where UTF-16 order
    // would put them the other way round.
    const std::string tail =
        "],\"é\":\"\u2028😀\",\"ﬀ\":\"ligature\",\"𝄞\":\"clé au-delà de U+FFFF\"}";
    const std::string canonical_numbers =
        "0,-0.0,0.0,1.0,-1.0,2.5,1000000000000000.0,1e+16,1e+21,1e+22,0.00001,1e-6,1e-7,5e-324,"
        "1.7976931348623157e+308,0.1,0.30000000000000004,1.2345678901234568e+20,-1.5e-300,"
        "9007199254740993,-9223372036854775808,18446744073709551615,17.571428571428573,4.5e-7,"
        "0.000123,1234.5678,100.0,-0.5,2.220446049250313e-16,4.35,1e+23";
    // ECMAScript keeps plain digits up to 1e20 and down to 0.000001, and turns to an exponent at
    // 1e21 and 1e-7. Integers do not go through the float form: 9007199254740993, which no double
    // can hold, keeps its last digit in both lists.
    const std::string ecmascript_numbers =
        "0,0,0,1,-1,2.5,1000000000000000,10000000000000000,1e+21,1e+22,0.00001,0.000001,1e-7,"
        "5e-324,1.7976931348623157e+308,0.1,0.30000000000000004,123456789012345680000,-1.5e-300,"
        "9007199254740993,-9223372036854775808,18446744073709551615,17.571428571428573,4.5e-7,"
        "0.000123,1234.5678,100,-0.5,2.220446049250313e-16,4.35,1e+23";
    EXPECT_EQ(canonical_text(doc), head + canonical_numbers + tail);
    EXPECT_EQ(canonical_text(doc, FloatForm::ecmascript), head + ecmascript_numbers + tail);
    // A fixed digest catches a change of bytes even if the expected text above were edited along
    // with the writer.
    EXPECT_EQ(canonical_document_digest(doc),
              "16e8135f036f185f4eead6bb53f12789ad4fc24c6b38f29dd99ad4c3a61b6d45");
}

// Strings are scanned a word at a time: a byte to escape, or its harmless
// neighbour (one off, or the same with the high bit set), at every place of
// strings around the word's size comes out as written here.
TEST(CanonicalText, EscapesAtEveryPlaceOfAWord) {
    struct Byte {
        std::string_view raw;
        std::string_view written;
    };
    // The zero byte needs its explicit length, because a string_view made from the bare literal
    // would be empty. Lone bytes such as 0x80 or 0xFF are not valid UTF-8 and must come through
    // unchanged; dump() throws on them, so it could not supply the expected text here.
    const Byte bytes[] = {
        {{"\0", 1}, "\\u0000"},
        {"\x1f", "\\u001f"},
        {" ", " "},
        {"\"", "\\\""},
        {"!", "!"},
        {"\\", "\\\\"},
        {"]", "]"},
        {"\x7f", "\x7f"},
        {"\x80", "\x80"},
        {"\xa2", "\xa2"},
        {"\xdc", "\xdc"},
        {"\x9f", "\x9f"},
        {"\xff", "\xff"},
        {"é", "é"},
    };
    // `size` is the last index, not the length: strings have 1 to 21 places, enough to put the
    // byte at each position of two eight-byte words and of a shorter rest.
    for (std::size_t size = 0; size <= 20; ++size) {
        for (std::size_t at = 0; at <= size; ++at) {
            for (const Byte& byte : bytes) {
                // The byte at `at`, and again three places on when it fits.
                std::string raw = "\"";
                std::string written = "\"";
                for (std::size_t i = 0; i <= size; ++i) {
                    // The second byte shows that one match does not hide another close by. With
                    // size 5 and at 1, places 1 and 4 are replaced and the others stay "a"; with
                    // at 3 the second would fall at 6, past the end, so there is one.
                    const bool here = i == at || (i == at + 3 && at + 3 <= size);
                    raw += here ? byte.raw : "a";
                    written += here ? byte.written : "a";
                }
                // Both strings were started with a quote. The raw value must not contain it, while
                // the expected text keeps it and gains the closing one.
                raw.erase(0, 1);
                written += '"';
                EXPECT_EQ(canonical_text(json(raw)), written)
                    << size << " " << at << " " << static_cast<int>(byte.raw[0]);
            }
        }
    }
}

TEST(CanonicalText, FloatTableOfTheCanonicalForm) {
    // The rows sit on both sides of each switch of layout: 1e15 is still written out and 1e16
    // takes an exponent, 0.00001 is plain and 1e-6 is not. An integral value keeps its ".0" as
    // long as it is written out.
    const std::pair<double, const char*> cases[] = {
        {1.0, "1.0"},       {1500.0, "1500.0"}, {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},    {0.5, "0.5"},       {0.1, "0.1"},
        {12.34, "12.34"},   {1e-5, "0.00001"},  {1e-6, "1e-6"},
        {1.5e-7, "1.5e-7"}, {-2.5, "-2.5"},     {2.5e300, "2.5e+300"},
    };
    for (const auto& [x, expected] : cases)
        EXPECT_EQ(format_canonical_float(x), expected) << expected;
}

// The same table node checks String(x) against, so the backend's copy of the
// page's number form and the page itself cannot drift apart.
TEST(CanonicalText, SharedFloatVectors) {
    std::ifstream in(std::string(KELVANOR_FIXTURES_DIR) + "/float_vectors.json");
    std::stringstream text;
    text << in.rdbuf();
    const json fixture = parse(text.str());
    // An empty list would otherwise let the loop run zero times and the test pass without checking
    // a single number.
    ASSERT_FALSE(fixture["vectors"].empty());
    for (const json& v : fixture["vectors"]) {
        // The table gives each double as its bits in hexadecimal, so no decimal reading can blur
        // the input. Comparing bits in the read-back below also tells -0.0 from 0.0, which ==
        // treats as equal.
        const auto bits = std::stoull(v["bits"].get<std::string>(), nullptr, 16);
        const double x = std::bit_cast<double>(static_cast<std::uint64_t>(bits));
        const std::string note = v["note"];
        EXPECT_EQ(format_canonical_float(x), v["canonical"].get<std::string>()) << note;
        EXPECT_EQ(format_ecmascript_number(x), v["ecmascript"].get<std::string>()) << note;
        // The shortest form reads back as the very same double.
        EXPECT_EQ(
            std::bit_cast<std::uint64_t>(parse(v["canonical"].get<std::string>()).get<double>()),
            bits)
            << note;
    }
}

TEST(CanonicalText, EcmascriptFormInDocuments) {
    // The integer `d` reads the same in both forms. `c` loses its sign in the ECMAScript one,
    // where negative zero is written 0, and `a` loses its ".0".
    const json doc = parse(R"({"a":1.0,"b":1.5e-5,"c":-0.0,"d":2,"e":1e21})");
    EXPECT_EQ(canonical_text(doc, FloatForm::ecmascript),
              R"({"a":1,"b":0.000015,"c":0,"d":2,"e":1e+21})");
    EXPECT_EQ(canonical_text(doc), R"({"a":1.0,"b":0.000015,"c":-0.0,"d":2,"e":1e+21})");
}

TEST(CanonicalDigest, EmptyObjectAndKinds) {
    EXPECT_EQ(canonical_document_digest(json::object()), sha256_hex("{}"));
    // The literal holds the known hash of the two bytes {} and so does not depend on sha256_hex
    // being right, as the line above does.
    EXPECT_EQ(canonical_document_digest(json::object()),
              "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a");
    // The kind of number is part of the text, 2 against 2.0, so equal values have different
    // digests unless they are normalised first.
    EXPECT_NE(canonical_document_digest(parse(R"({"n":2})")),
              canonical_document_digest(parse(R"({"n":2.0})")));
}

// Digested after each element it gains, a growing array must give what a
// whole digest of the same object gives, whatever else changed around it.
TEST(GrowingArrayDigest, MatchesTheWholeDigest) {
    // `a` sorts before the array and `t` after it, so both the held prefix and the tail written by
    // digest() have a member. `integrity` falls before "rows" and has to be left out of the
    // prefix.
    json doc = parse(R"({"a":1.5,"rows":[],"t":0,"integrity":{"digest":"x"}})");
    auto growing = GrowingArrayDigest::open(doc, "rows", FloatForm::ecmascript);
    ASSERT_TRUE(growing.has_value());
    const auto whole = [](const json& d) {
        return canonical_digest_without(d, {"integrity"}, FloatForm::ecmascript);
    };
    EXPECT_EQ(growing->digest(doc), whole(doc));
    for (int i = 0; i < 5; ++i) {
        // The string grows by 30,000 bytes a round, from empty to 120,000 in the last one, so
        // elements both tiny and large go through append().
        doc["rows"].push_back({{"n", i}, {"x", 1.0 / (i + 1)}, {"s", std::string(i * 30000, 'r')}});
        // One append for each element pushed keeps the hashed count equal to the array's length.
        // If they differed, digest() would fall back to the whole object and the comparison would
        // prove nothing about the held state.
        growing->append(doc["rows"].back());
        // `t` comes after the array and `integrity` is skipped, so neither change forces the whole
        // digest.
        doc["t"] = i;
        doc["integrity"] = {{"digest", std::to_string(i)}};
        EXPECT_EQ(growing->digest(doc), whole(doc)) << i;
    }

    // What the held state cannot stand for is digested whole.
    json member_before = doc;
    member_before["a"] = 2.5;
    json shorter = doc;
    shorter["rows"].erase(shorter["rows"].size() - 1);
    json member_added = doc;
    member_added["b"] = "new";
    json array_gone = doc;
    array_gone["rows"] = "none";
    // Each copy fails a different part of the test in digest(): a changed value before the array,
    // 4 elements against 5 hashed, a new key "b" that sorts ahead of "rows", and a string in place
    // of the array.
    for (const json* changed : {&member_before, &shorter, &member_added, &array_gone})
        EXPECT_EQ(growing->digest(*changed), whole(*changed));

    // open() gives nothing both for a document that is not an object and for a member that is an
    // object instead of an array.
    EXPECT_FALSE(GrowingArrayDigest::open(json::array(), "rows", FloatForm::ecmascript));
    EXPECT_FALSE(GrowingArrayDigest::open(parse(R"({"rows":{}})"), "rows", FloatForm::ecmascript));
}

TEST(NormalizeIntegralNumbers, Cases) {
    // `f` is 2^53, one past the largest integer that is converted, and `g` holds that limit with
    // both signs. The key and the string "3.0" only look like numbers and must stay as they are.
    json doc = parse(R"({"a":3.0,"b":-0.0,"c":-7.0,"d":2.5,"e":1e300,"f":9007199254740992.0,)"
                     R"("g":[9007199254740991.0,-9007199254740991.0],"h":{"i":4},"3.0":"3.0"})");
    normalize_integral_numbers(doc);
    EXPECT_TRUE(doc["a"].is_number_unsigned());
    EXPECT_TRUE(doc["b"].is_number_unsigned());
    // is_number_integer() is true for unsigned values too, so the second condition is what proves
    // that -7 is stored as signed.
    EXPECT_TRUE(doc["c"].is_number_integer() && !doc["c"].is_number_unsigned());
    for (const char* stays_float : {"d", "e", "f"})
        EXPECT_TRUE(doc[stays_float].is_number_float()) << stays_float;
    EXPECT_EQ(canonical_text(doc), R"({"3.0":"3.0","a":3,"b":0,"c":-7,"d":2.5,"e":1e+300,)"
                                   R"("f":9007199254740992.0,)"
                                   R"("g":[9007199254740991,-9007199254740991],"h":{"i":4}})");
}

TEST(IsSha256Hex, Cases) {
    const std::string lower(64, 'a');
    const std::string upper = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";
    EXPECT_EQ(is_sha256_hex(lower), lower);
    EXPECT_EQ(is_sha256_hex(upper), upper);
    // The bad values are one digit short, one too long, the right length with a letter past f,
    // empty, and 64 characters that are not digits.
    for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'),
                                   std::string(63, 'a') + "g", std::string(), std::string(64, ' ')})
        EXPECT_FALSE(is_sha256_hex(bad)) << bad;
    EXPECT_FALSE(is_sha256_hex(std::nullopt));
}

// The four texts differ, so a failed check can be told apart by its message alone.
const IntegrityTexts kTexts{"Document invalide.", "Empreinte absente.", "Empreinte incoherente.",
                            "Nature invalide."};

TEST(SealAndCheck, SealedDocumentChecksAndStoresNormalisedForm) {
    const IntegrityOptions options{.normalize = true, .provenance_fields = true};
    auto sealed =
        seal_document(parse(R"({"n":3.0,"integrity":{"digest":"old"}})"), options, kTexts);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_TRUE((*sealed)["n"].is_number_unsigned());
    const json& block = (*sealed)["integrity"];
    EXPECT_EQ(block["algorithm"], "SHA-256");
    EXPECT_EQ(block["canonicalization"], "recursive-key-sort-json-v1");
    EXPECT_EQ(block["scope"], "canonical_document_without_integrity");
    // The digest is that of {"n":3}: the old `integrity` took no part in it, and 3.0 became 3
    // before hashing.
    EXPECT_EQ(block["digest"], canonical_document_digest(parse(R"({"n":3})")));
    EXPECT_EQ(block["kind"], "integrity_digest_not_signature");
    EXPECT_EQ(block["provenance_authenticated"], false);
    EXPECT_TRUE(check_document_integrity(*sealed, options, kTexts).has_value());

    // Checking normalises too, so the page's 3.0 still matches.
    json as_float = *sealed;
    as_float["n"] = 3.0;
    EXPECT_TRUE(check_document_integrity(as_float, options, kTexts).has_value());
}

TEST(SealAndCheck, Failures) {
    const IntegrityOptions plain{};
    const IntegrityOptions provenance{.provenance_fields = true};
    EXPECT_EQ(seal_document(json::array(), plain, kTexts).error(), "Document invalide.");

    const json sealed = seal_document(parse(R"({"a":1})"), plain, kTexts).value();
    const std::string digest = sealed["integrity"]["digest"];
    // Returns a copy with one place replaced through a JSON pointer. Nothing is sealed again, so
    // the stored digest still describes the document before the change.
    auto with = [&](const char* pointer, json value) {
        json copy = sealed;
        copy[json::json_pointer(pointer)] = std::move(value);
        return copy;
    };
    std::string upper = digest;
    // toupper is defined only for unsigned char values and EOF, hence the inner cast.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    struct Case {
        const char* name;
        json document;
        IntegrityOptions options;
        const char* expected;
    };
    json no_integrity = sealed;
    no_integrity.erase("integrity");
    json claimed = seal_document(parse(R"({"a":1})"), provenance, kTexts).value();
    // The block is not part of what is hashed, so the digest still matches after this edit and
    // only the test of the provenance members can reject the document.
    claimed["integrity"]["provenance_authenticated"] = true;
    // The first four rows stop before any digest is computed. Then come the mismatches, where 1.0
    // fails against 1 because `plain` does not normalise. The last two have a matching digest and
    // fail on the block's own members.
    const Case cases[] = {
        {"not an object", json::array(), plain, "Empreinte absente."},
        {"no block", no_integrity, plain, "Empreinte absente."},
        {"digest not a string", with("/integrity/digest", 5), plain, "Empreinte absente."},
        {"digest 63 digits", with("/integrity/digest", digest.substr(1)), plain,
         "Empreinte absente."},
        {"upper-case digest", with("/integrity/digest", upper), plain, "Empreinte incoherente."},
        {"altered member", with("/a", 2), plain, "Empreinte incoherente."},
        {"integer became float", with("/a", 1.0), plain, "Empreinte incoherente."},
        {"kind missing", sealed, provenance, "Nature invalide."},
        {"provenance claimed", claimed, provenance, "Nature invalide."},
    };
    for (const auto& c : cases) {
        auto checked = check_document_integrity(c.document, c.options, kTexts);
        // ASSERT, not EXPECT, because the next line calls error(), which has a meaning only when
        // the check failed.
        ASSERT_FALSE(checked.has_value()) << c.name;
        EXPECT_EQ(checked.error(), c.expected) << c.name;
    }
}

} // namespace
} // namespace kelvanor
