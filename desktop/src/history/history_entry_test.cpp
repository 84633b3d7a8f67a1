/*
 * Exercises the ways an entry is decoded: from a JSON value, from any JSON text, and by a quick
 * reader that takes only the form the program itself writes. The first two must agree on what
 * decodes and on the result. The quick reader may decline a line, which is then left to the
 * general one, but whatever it accepts must give an equal entry. Decoding settles types and shape
 * alone; ranges belong to the separate checks, so a negative figure decodes here.
 */
#include "history/history_entry.hpp"

#include "core/console_text.hpp"
#include "history/history_entry_check.hpp"
#include "history/history_fixtures_test.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::history_entry_json;

// The object form turned into the array form, nested records included.
json as_array(const json& object, std::initializer_list<const char*> order) {
    // Starts as an array so that an empty order gives [] and not null. The lookup by at() throws
    // for a key the object lacks, so a misspelt name in an order list cannot go unnoticed.
    json out = json::array();
    for (const char* key : order)
        out.push_back(object.at(key));
    return out;
}

// The array form has no keys and is read by position, so these lists must follow the declared
// order of the fields. The machine stands at index 8, which a test below relies on. The array
// behind each list lives as long as the list itself, here until the program ends.
const std::initializer_list<const char*> kEntryOrder = {
    "schema",    "id",      "created_at_ms", "model",   "runtime",     "execution_mode", "success",
    "timed_out", "machine", "protocol",      "metrics", "environment", "provenance"};
const std::initializer_list<const char*> kMachineOrder = {
    "profile_sha256", "name", "os", "cpu", "gpu", "ram_gb", "vram_gb"};
const std::initializer_list<const char*> kMetricsOrder = {"generation_tokens_per_second",
                                                          "prompt_tokens_per_second",
                                                          "elapsed_ms",
                                                          "total_duration_ms",
                                                          "load_duration_ms",
                                                          "eval_duration_ms",
                                                          "eval_count",
                                                          "gpu_offload_percent",
                                                          "runtime_vram_bytes"};

// One change to the fixture's JSON and a fragment of the message expected. A fragment is enough
// because the two roads word the rest differently.
struct DecodeCase {
    const char* name;
    std::function<void(json&)> change;
    const char* error; // nullptr: decodes
};

// Both roads agree on what fails; only the wording and position differ.
TEST(HistoryEntryDecode, WhatDecodesAndWhatFailsOnBothRoads) {
    // The offload is the one field shown here that may be absent or null; a missing model is a
    // fault. Integers are accepted for float fields, but floats are refused for counts even when
    // whole, as with 1.0. The value above u64 is 2 to the power 64, one past the largest count,
    // and can only be held as a float.
    const std::vector<DecodeCase> cases = {
        {"as given", [](json&) {}, nullptr},
        {"offload absent", [](json& e) { e["metrics"].erase("gpu_offload_percent"); }, nullptr},
        {"offload null", [](json& e) { e["metrics"]["gpu_offload_percent"] = nullptr; }, nullptr},
        {"ram as an integer", [](json& e) { e["machine"]["ram_gb"] = 16; }, nullptr},
        {"negative vram", [](json& e) { e["machine"]["vram_gb"] = -1.5; }, nullptr},
        {"machine as an array",
         [](json& e) { e["machine"] = as_array(e["machine"], kMachineOrder); }, nullptr},
        {"metrics of 8 elements",
         [](json& e) {
             // The full array has nine elements, so erasing index 8 drops the last one and leaves
             // a record one value short.
             e["metrics"] = as_array(e["metrics"], kMetricsOrder);
             e["metrics"].erase(8);
         },
         "invalid length 8, expected struct VelmoraBenchmarkMetrics with 9 elements"},
        {"metrics of 10 elements",
         [](json& e) {
             // Nine valid elements and one more: the surplus alone must make the record fail.
             e["metrics"] = as_array(e["metrics"], kMetricsOrder);
             e["metrics"].push_back(1);
         },
         "invalid length 10, expected fewer elements"},
        {"created 1.0", [](json& e) { e["created_at_ms"] = 1.0; }, "invalid type: floating point"},
        {"created 1e3", [](json& e) { e["created_at_ms"] = 1e3; }, "invalid type: floating point"},
        {"created above u64", [](json& e) { e["created_at_ms"] = 18446744073709551616.0; },
         "invalid type: floating point"},
        {"elapsed -1", [](json& e) { e["metrics"]["elapsed_ms"] = -1; },
         "invalid value: integer `-1`, expected u64"},
        {"success \"true\"", [](json& e) { e["success"] = "true"; },
         "invalid type: string \"true\", expected a boolean"},
        {"success 1", [](json& e) { e["success"] = 1; }, "invalid type: integer `1`"},
        {"unknown key in machine", [](json& e) { e["machine"]["serial"] = "x"; },
         "unknown field `serial`"},
        {"unknown key at the top", [](json& e) { e["note"] = "x"; }, "unknown field `note`"},
        {"null machine", [](json& e) { e["machine"] = nullptr; },
         "invalid type: null, expected struct VelmoraBenchmarkMachine"},
        {"missing model", [](json& e) { e.erase("model"); }, "missing field `model`"},
        {"entry as a string", [](json& e) { e = "entry"; }, "invalid type: string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json entry = history_entry_json();
        c.change(entry);
        const auto by_value = VelmoraBenchmarkHistoryEntry::from_value(entry);
        // The same changed value goes down both roads, once as it is and once as text, so a
        // difference in the outcome comes from the readers and not from the input.
        const auto by_text = parse_history_entry_line(entry.dump());
        if (!c.error) {
            ASSERT_TRUE(by_value) << by_value.error();
            ASSERT_TRUE(by_text) << by_text.error();
            // Decoding on both roads is not enough: the entries must be equal, or a field could be
            // read differently without notice.
            EXPECT_EQ(*by_value, *by_text);
        } else {
            // Both failures are asserted before either message is read, as a decoded entry has no
            // error to search.
            ASSERT_FALSE(by_value);
            ASSERT_FALSE(by_text);
            EXPECT_NE(by_value.error().find(c.error), std::string::npos) << by_value.error();
            EXPECT_NE(by_text.error().find(c.error), std::string::npos) << by_text.error();
        }
    }
}

TEST(HistoryEntryDecode, ValuesLandInTheirFields) {
    json entry = history_entry_json();
    // An integer in a float field must arrive as 16.0, and the erased offload as an empty optional
    // instead of 0.
    entry["machine"]["ram_gb"] = 16;
    entry["metrics"].erase("gpu_offload_percent");
    const auto decoded = VelmoraBenchmarkHistoryEntry::from_value(entry);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->machine.ram_gb, 16.0);
    EXPECT_FALSE(decoded->metrics.gpu_offload_percent.has_value());
    EXPECT_EQ(decoded->metrics.runtime_vram_bytes, 6'000'000'000u);
    EXPECT_EQ(decoded->provenance.runtime_evidence_source, "ollama_api_ps");

    // The whole entry as a 13-element array reads as the object form.
    json array = as_array(history_entry_json(), kEntryOrder);
    // Only the machine becomes an array inside the outer array; the other nested records stay
    // objects. The two forms may therefore be mixed within one entry.
    array[8] = as_array(array[8], kMachineOrder);
    const auto from_array = parse_history_entry_line(array.dump());
    ASSERT_TRUE(from_array) << from_array.error();
    EXPECT_EQ(*from_array, *VelmoraBenchmarkHistoryEntry::from_value(history_entry_json()));
}

// On the value road the first faulty key in byte order is reported, and a
// missing key only after every present one.
TEST(HistoryEntryDecode, ValueRoadFaultsComeInKeyOrderMissingLast) {
    json entry = history_entry_json();
    // "zzz" sorts after "created_at_ms", so the fractional time is reported although the unknown
    // key was added first.
    entry["zzz"] = 1;
    entry["created_at_ms"] = 1.5;
    EXPECT_NE(VelmoraBenchmarkHistoryEntry::from_value(entry).error().find("floating point"),
              std::string::npos);
    // "aaa" sorts before "created_at_ms", so the unknown key now takes over from the same
    // fractional time.
    entry["aaa"] = 1;
    EXPECT_NE(VelmoraBenchmarkHistoryEntry::from_value(entry).error().find("unknown field `aaa`"),
              std::string::npos);

    json missing = history_entry_json();
    missing.erase("schema");
    // The absent "schema" would sort before "timed_out", yet the wrong type of "timed_out" is
    // reported: missing keys are looked for only after the present ones have been read.
    missing["timed_out"] = "no";
    EXPECT_NE(VelmoraBenchmarkHistoryEntry::from_value(missing).error().find("string \"no\""),
              std::string::npos);
}

TEST(HistoryEntryDecode, TheTextRoadReadsOneEntryWithItsOwnFaults) {
    const std::string text = history_entry_json().dump();
    // White space on either side is allowed, a line ending included, while the case below shows
    // that anything else after the entry is refused.
    EXPECT_TRUE(parse_history_entry_line(" \t" + text + " \r\n"));

    const auto trailing = parse_history_entry_line(text + " x");
    ASSERT_FALSE(trailing);
    EXPECT_NE(trailing.error().find("expected end of input"), std::string::npos)
        << trailing.error();

    // The value type keeps one member per key, so the repeat is spliced in.
    std::string repeated = text;
    // Position 1 is just after the opening brace, so the fixture's own "model" becomes the second
    // of the two and is the one reported.
    repeated.insert(1, "\"model\":\"a\",");
    const auto twice = parse_history_entry_line(repeated);
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().find("duplicate field `model` at line 1 column"), std::string::npos)
        << twice.error();

    // A text that ends where a value should begin must fail with a position too, not only one with
    // a wrong value.
    const auto broken = parse_history_entry_line("{\"schema\":");
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().find("line 1 column"), std::string::npos) << broken.error();
}

// The program's own line, as the archive holds it.
std::string written_line() {
    // Built by the program's own writer and not by dumping the fixture, because the quick reader
    // depends on the exact key order and spacing of the writer.
    std::string line;
    write_history_entry_json(*VelmoraBenchmarkHistoryEntry::from_value(history_entry_json()), line);
    return line;
}

// One replacement in a written line. Only the first match is replaced, so "from" must be long
// enough to hit the intended place.
struct WrittenCase {
    const char* name;
    std::string from; // replaced once in the written line ("": the line as written)
    std::string to;
    bool written_form; // read by the quick road; otherwise left to the general one
};

// The quick road reads only the program's own form, and what it reads is
// exactly what the general road reads from the same bytes: each twin that
// bends the form (an escape, a number form, an order, a byte) either takes
// the general road or reads the same entry. Lines the checks then refuse
// (a C1 control, a negative figure) still read alike: the verdict is the
// checks', on equal entries. One entry is reused across the table, as the
// archive reuses its own, so nothing of an earlier line may stay.
TEST(HistoryEntryDecode, TheWrittenFormReadsAsTheGeneralRoad) {
    // A false row does not mean a bad line: swapped keys or an escape can still be read by the
    // general road. Counts are taken up to 18 digits, which always fit in 64 bits; one of 19
    // digits is declined even when it would fit. The raw NUL row gives its length, 8, since a
    // plain literal would end at the NUL, and the accented name is split so that its final e is
    // not taken into the hex escape.
    const std::vector<WrittenCase> cases = {
        {"as written", "", "", true},
        {"offload null", "\"gpu_offload_percent\":100.0", "\"gpu_offload_percent\":null", true},
        {"offload absent", ",\"gpu_offload_percent\":100.0", "", false},
        {"ram as an integer", "\"ram_gb\":32.0", "\"ram_gb\":32", true},
        {"vram negative", "\"vram_gb\":16.0", "\"vram_gb\":-16", true},
        {"vram minus zero", "\"vram_gb\":16.0", "\"vram_gb\":-0.0", true},
        {"rate of 17 digits", "41.3", "0.30000000000000004", true},
        {"count of 18 digits", "6000000000", "123456789012345678", true},
        {"count of 19 digits", "6000000000", "1234567890123456789", false},
        {"count above u64", "6000000000", "99999999999999999999", false},
        {"count with a leading zero", "\"elapsed_ms\":2400", "\"elapsed_ms\":02400", false},
        {"count negative", "\"elapsed_ms\":2400", "\"elapsed_ms\":-1", false},
        {"count minus zero", "\"elapsed_ms\":2400", "\"elapsed_ms\":-0", false},
        {"count with a fraction", "\"elapsed_ms\":2400", "\"elapsed_ms\":2400.0", false},
        {"count with an exponent", "\"elapsed_ms\":2400", "\"elapsed_ms\":24e2", false},
        {"rate with an exponent", "41.3", "4.13e1", false},
        {"rate without fraction digits", "\"ram_gb\":32.0", "\"ram_gb\":32.", false},
        {"rate with a leading zero", "\"ram_gb\":32.0", "\"ram_gb\":032.0", false},
        {"flag capitalised", "\"success\":true", "\"success\":True", false},
        {"flag as a text", "\"success\":true", "\"success\":\"true\"", false},
        {"text with an escaped quote", "qwen3:8b", "qwen3\\\":8b", false},
        {"text with a unicode escape", "qwen3:8b", "qwen\\u0033:8b", false},
        {"text with a raw tab", "qwen3:8b", "qwen3\t8b", false},
        {"text with a raw NUL", "qwen3:8b", std::string("qwen3\0008b", 8), false},
        {"text with accents", "Machine locale",
         "Machine r\xC3\xA9gl\xC3\xA9"
         "e",
         true},
        {"text with a four-byte character", "Machine locale", "Machine \xF0\x9F\x8E\xAE", true},
        {"text with a lone continuation byte", "Machine locale", "Machine \x80", false},
        {"text with a cut sequence", "Machine locale", "Machine \xC3", false},
        {"text with an overlong slash", "Machine locale", "Machine \xC0\xAF", false},
        {"text with a surrogate", "Machine locale", "Machine \xED\xA0\x80", false},
        {"text beyond U+10FFFF", "Machine locale", "Machine \xF4\x90\x80\x80", false},
        {"text with a C1 control", "Machine locale", "Machine \xC2\x85", true},
        {"text with DEL", "Machine locale", "Machine \x7F", true},
        {"id the checks refuse", "bench-1765000000000", "bad id!", true},
        {"keys swapped", "\"runtime\":\"native\",\"execution_mode\":\"auto\"",
         "\"execution_mode\":\"auto\",\"runtime\":\"native\"", false},
        {"nested keys swapped", "\"ram_gb\":32.0,\"vram_gb\":16.0",
         "\"vram_gb\":16.0,\"ram_gb\":32.0", false},
        {"key repeated", "\"model\":\"qwen3:8b\"", "\"model\":\"qwen3:8b\",\"model\":\"x\"", false},
        {"unknown key", "\"model\":", "\"note\":\"x\",\"model\":", false},
        {"key escaped", "\"model\"", "\"mod\\u0065l\"", false},
        {"key a prefix of another", "\"model\"", "\"mode\"", false},
        {"space after a colon", "\"model\":", "\"model\": ", false},
        {"space before the line", "{\"schema\"", " {\"schema\"", false},
        {"machine as an array", "\"machine\":{", "\"machine\":[", false},
    };
    VelmoraBenchmarkHistoryEntry quick;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = written_line();
        if (!c.from.empty()) {
            const auto at = line.find(c.from);
            // Guards the table against the fixture: if the text to replace were gone, replace()
            // would throw for the npos position instead of failing the case by name.
            ASSERT_NE(at, std::string::npos);
            line.replace(at, c.from.size(), c.to);
        }
        ASSERT_EQ(read_written_history_line(line, quick), c.written_form);
        // After a declined line the entry is not compared, so a reader may leave it half filled.
        // The next accepted line must then overwrite whatever is left.
        if (!c.written_form)
            continue;
        const auto general = parse_history_entry_line(line);
        ASSERT_TRUE(general) << general.error();
        EXPECT_EQ(quick, *general);
        // The quick reader has to turn malformed UTF-8 away by itself, as the lines it accepts do
        // not pass through the general road.
        EXPECT_TRUE(is_valid_utf8(line));
    }
    // Cut anywhere, or followed by anything, the line is not in the form.
    const std::string line = written_line();
    // Covers each proper prefix, from the empty text to the line without its last brace; none may
    // be taken for a complete entry or be read past its end.
    for (std::size_t size = 0; size < line.size(); ++size)
        ASSERT_FALSE(read_written_history_line(line.substr(0, size), quick)) << size;
    // The line feed is among the tails, so a caller must pass the line without its terminator for
    // the quick road to accept it.
    for (const char* tail : {" ", "x", "}", "\n", "{}"})
        EXPECT_FALSE(read_written_history_line(line + tail, quick)) << tail;
}

TEST(HistoryEntryDecode, EntriesArgumentIsAnArrayAllOrNothing) {
    // An empty array is a valid argument that gives an empty list, whereas an object, null or a
    // string is an error.
    EXPECT_EQ(history_entries_from_json(json::array())->size(), 0u);
    for (const json& not_array : {json::object(), json(nullptr), json("entries")}) {
        const auto decoded = history_entries_from_json(not_array);
        ASSERT_FALSE(decoded);
        EXPECT_NE(decoded.error().find("invalid type"), std::string::npos);
    }
    json second_bad = history_entry_json("bench-2");
    second_bad["success"] = 1;
    // The faulty entry stands between two good ones: neither the one before it nor the one after
    // it may come back as a partial list.
    const auto three =
        history_entries_from_json({history_entry_json(), second_bad, history_entry_json()});
    ASSERT_FALSE(three);
    EXPECT_NE(three.error().find("integer `1`"), std::string::npos);
    // Elements are decoded independently of each other's form, so an object and an array can stand
    // side by side. The id read at index 1 shows that the order is kept.
    const auto two = history_entries_from_json(
        {history_entry_json(), as_array(history_entry_json("bench-000002"), kEntryOrder)});
    ASSERT_TRUE(two) << two.error();
    EXPECT_EQ((*two)[1].id, "bench-000002");
    // An element that is no record at all fails the whole list too, even after a good entry.
    EXPECT_FALSE(history_entries_from_json({history_entry_json(), 5}));
}

} // namespace
} // namespace kelvanor
