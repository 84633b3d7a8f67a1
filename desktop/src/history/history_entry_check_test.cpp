/*
 * Pins down which entries the checks accept, which message each fault gives, and the exact bytes
 * the writer produces. Most cases start from a valid fixture entry and bend a field or two, so the
 * outcome can be traced to that change. One test fills the texts to their caps to support the
 * shortcut that skips measuring, and the last compares a whole line and reads it back.
 */
#include "history/history_entry_check.hpp"

#include "history/history_fixtures_test.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <limits>

namespace kelvanor {
namespace {

using Entry = VelmoraBenchmarkHistoryEntry;

// Decodes the fixture anew at each call, so changes made by one case cannot reach another. The
// result is dereferenced unchecked: the fixture has to decode.
Entry valid_entry() {
    return *Entry::from_value(test::history_entry_json());
}

// Repeats a piece of several bytes, which the string constructor for a single character cannot do:
// the two bytes of U+00E9 taken 100 times give 200 bytes.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// One change applied to a valid entry and the verdict expected for it.
struct CheckCase {
    const char* name;
    std::function<void(Entry&)> change;
    const char* error; // nullptr: passes
};

// These repeat the checker's messages and are compared for equality, so a reworded message has to
// be changed in both places.
constexpr const char* kSchema = "Schema d'historique incompatible.";
constexpr const char* kId = "Identifiant de mesure invalide.";
constexpr const char* kContract = "Contrat de mesure invalide.";
constexpr const char* kMetrics = "Metriques de mesure invalides.";
constexpr const char* kPrivacy = "Frontiere de confidentialite de l'historique invalide.";
constexpr const char* kMetadata = "Metadonnees de mesure invalides.";

// Texts are scanned eight bytes at a time: a fault is found wherever it lies
// in or across a word, and an allowed non-ASCII character passes anywhere.
TEST(HistoryEntryCheck, ATextFaultIsFoundAtEveryPosition) {
    // The first three are the last C0 control, DEL and the last C1 control. The fourth, U+00A0, is
    // the first character after the C1 range and has to pass.
    const std::pair<std::string, bool> pieces[] = {
        {"\x1f", false}, {"\x7f", false}, {"\xc2\x9f", false}, {"\xc2\xa0", true}};
    for (const auto& [piece, passes] : pieces) {
        // Position 20 appends at the end. At 7 a two-byte piece straddles the first two words,
        // with C2 as byte 7 and its second byte as byte 8; from 16 on, the piece lies in the tail
        // shorter than a word.
        for (std::size_t at = 0; at <= 20; ++at) {
            std::string text(20, 'a');
            text.insert(at, piece);
            // The longest text here is 22 bytes, far under the cap of 200, so the content alone
            // decides.
            EXPECT_EQ(check_history_text(text, 200), passes) << at << " " << passes;
        }
    }
}

TEST(HistoryEntryCheck, GroupsAndTheirBoundaries) {
    // Limits are tested from both sides where it matters: ids of 7, 8, 96 and 97 bytes, digests of
    // 63 and 65 digits, offloads of 100 and 100.5. The rows that expect no error matter as much,
    // as they show that a rule is not too strict.
    const std::vector<CheckCase> cases = {
        {"as given", [](Entry&) {}, nullptr},
        {"schema in upper case",
         [](Entry& e) { e.schema = "KELVANOR.velmora_benchmark_history_entry.v1"; }, kSchema},
        {"id of 7 bytes", [](Entry& e) { e.id = "bench-1"; }, kId},
        {"id of 8 bytes", [](Entry& e) { e.id = "bench-12"; }, nullptr},
        {"id of 96 bytes", [](Entry& e) { e.id = std::string(96, 'a'); }, nullptr},
        {"id of 97 bytes", [](Entry& e) { e.id = std::string(97, 'a'); }, kId},
        {"id with a dot", [](Entry& e) { e.id = "bench.12345"; }, kId},
        {"id with a space", [](Entry& e) { e.id = "bench 12345"; }, kId},
        {"id with a non-ASCII letter", [](Entry& e) { e.id = "bench-\xc3\xa9t\xc3\xa9"; }, kId},
        {"created 0", [](Entry& e) { e.created_at_ms = 0; }, kContract},
        {"model of spaces", [](Entry& e) { e.model = "   "; }, kContract},
        {"model of 201 bytes", [](Entry& e) { e.model = std::string(201, 'm'); }, kContract},
        {"model of 100 two-byte characters", [](Entry& e) { e.model = repeat("\xc3\xa9", 100); },
         nullptr},
        {"empty runtime", [](Entry& e) { e.runtime.clear(); }, nullptr},
        {"runtime with a tab", [](Entry& e) { e.runtime = "nat\tive"; }, kContract},
        {"runtime with a line feed", [](Entry& e) { e.runtime = "native\n"; }, kContract},
        {"cpu with U+0085", [](Entry& e) { e.machine.cpu = "Ryzen\xc2\x85"; }, kContract},
        {"cpu with U+00A0",
         [](Entry& e) {
             // The literal is split because a hex escape takes in every hex digit that follows:
             // with the 7 joined on, it would become part of the escape.
             e.machine.cpu = "Ryzen\xc2\xa0"
                             "7";
         },
         nullptr},
        {"profile in upper case", [](Entry& e) { e.machine.profile_sha256 = std::string(64, 'A'); },
         nullptr},
        {"profile of 63 digits", [](Entry& e) { e.machine.profile_sha256 = std::string(63, 'a'); },
         kContract},
        {"profile of 65 digits", [](Entry& e) { e.machine.profile_sha256 = std::string(65, 'a'); },
         kContract},
        {"profile with a g", [](Entry& e) { e.machine.profile_sha256[10] = 'g'; }, kContract},
        {"settings digest empty", [](Entry& e) { e.protocol.settings_sha256.clear(); }, kContract},
        {"vram -0.5", [](Entry& e) { e.machine.vram_gb = -0.5; }, kMetrics},
        {"vram -0.0", [](Entry& e) { e.machine.vram_gb = -0.0; }, nullptr},
        {"speed infinite",
         [](Entry& e) {
             // Infinity is not below 0, so only the test for a finite value can refuse it.
             e.metrics.generation_tokens_per_second = std::numeric_limits<double>::infinity();
         },
         kMetrics},
        {"offload none", [](Entry& e) { e.metrics.gpu_offload_percent.reset(); }, nullptr},
        {"offload 100", [](Entry& e) { e.metrics.gpu_offload_percent = 100; }, nullptr},
        {"offload 100.5", [](Entry& e) { e.metrics.gpu_offload_percent = 100.5; }, kMetrics},
        {"offload -1", [](Entry& e) { e.metrics.gpu_offload_percent = -1; }, kMetrics},
        {"cause proven", [](Entry& e) { e.provenance.cause_proven = true; }, kPrivacy},
        {"not local", [](Entry& e) { e.provenance.local_only = false; }, kPrivacy},
        {"raw prompt", [](Entry& e) { e.provenance.raw_prompt_stored = true; }, kPrivacy},
        {"pcie link of 81 bytes", [](Entry& e) { e.environment.pcie_link = std::string(81, 'x'); },
         kMetadata},
        {"pcie link of 81 bytes and a 97-byte id",
         [](Entry& e) {
             // Two groups fail here, the id and the metadata (81 bytes against a cap of 80). The
             // id message must win because its group is checked first, whatever the order of these
             // assignments.
             e.environment.pcie_link = std::string(81, 'x');
             e.id = std::string(97, 'a');
         },
         kId},
        {"bad id and negative ram",
         [](Entry& e) {
             // Again two faults: the id group comes before the metrics group, so the negative ram
             // goes unreported.
             e.id = "x";
             e.machine.ram_gb = -1;
         },
         kId},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Entry entry = valid_entry();
        c.change(entry);
        const auto checked = validate_velmora_history_entry(entry);
        if (!c.error) {
            EXPECT_TRUE(checked) << checked.error();
        } else {
            // Asserted rather than expected, because the next line reads the error, which a
            // passing result does not have.
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), c.error);
        }
    }
}

// A line within the size limit is not written again to be measured: that
// holds only while an entry that passes every other rule, each text at its
// cap in the character that escapes longest, stays below the limit.
TEST(HistoryEntryCheck, EveryTextAtItsCapStaysBelowTheSizeLimit) {
    Entry e = valid_entry();
    e.id = std::string(96, 'a');
    // The list holds pointers to the entry's fields, so the assignment below changes the entry
    // although each pair is copied. The caps repeat those of the checks; a text added there needs
    // a row here for the proof to stay complete.
    for (auto [text, cap] : std::initializer_list<std::pair<std::string*, std::size_t>>{
             {&e.model, 200},
             {&e.runtime, 80},
             {&e.execution_mode, 40},
             {&e.machine.name, 200},
             {&e.machine.os, 200},
             {&e.machine.cpu, 240},
             {&e.machine.gpu, 240},
             {&e.protocol.schema, 120},
             {&e.protocol.ollama_version, 80},
             {&e.environment.gpu_driver, 120},
             {&e.environment.cuda_driver_max, 120},
             {&e.environment.rebar_status, 80},
             {&e.environment.pcie_link, 80},
             {&e.environment.app_version, 80},
             {&e.environment.build_id, 120},
             {&e.environment.source_commit, 120},
             {&e.provenance.measurement_source, 120},
             {&e.provenance.runtime_evidence_source, 120}})
        *text = std::string(cap, '"');
    // The largest 64-bit count takes 20 digits, the longest an unsigned field can be written.
    e.metrics.elapsed_ms = e.metrics.eval_count = std::numeric_limits<std::uint64_t>::max();
    // Positive and finite, so the checks accept it, yet it needs 17 significant digits and a
    // three-digit exponent, a long form for a float.
    e.machine.ram_gb = 1.2345678901234567e-300;
    // The proof is worth something only if this full entry is one the checks accept.
    ASSERT_TRUE(validate_velmora_history_entry(e));
    std::string text;
    write_history_entry_json(e, text);
    // The caps add up to 2360 bytes, or 4720 once each quote is escaped. Doubling the length
    // demands that the text stay under half the limit, 16384 bytes, which leaves room for new
    // fields.
    EXPECT_LT(text.size() * 2, kHistoryEntryMaxBytes);

    // A padded line over the limit is measured by its compact text.
    EXPECT_TRUE(validate_history_entry_read(e, kHistoryEntryMaxBytes + 2));
    // Exactly at the limit still counts as within it, so this call takes the path that does not
    // write the entry again.
    EXPECT_TRUE(validate_history_entry_read(e, kHistoryEntryMaxBytes));
    e.provenance.cause_proven = true;
    // A tiny length skips the measuring but not the groups: the privacy fault is still reported.
    EXPECT_EQ(validate_history_entry_read(e, 10).error(), kPrivacy);
}

TEST(HistoryEntryCheck, TheLineKeepsDeclaredOrderAndItsNumberForms) {
    Entry entry = valid_entry();
    entry.metrics.gpu_offload_percent.reset();
    // Shows both sides of escaping: the slash must stay as it is, while the quotes gain a
    // backslash.
    entry.machine.os = "Debian/13 \"trixie\"";
    std::string line;
    write_history_entry_json(entry, line);
    // The whole line is compared, so a moved key, an added space or another number form fails the
    // test. Floats keep a fraction (32.0) and counts have none (2400).
    EXPECT_EQ(
        line,
        R"({"schema":"kelvanor.velmora_benchmark_history_entry.v1","id":"bench-1765000000000",)"
        R"("created_at_ms":1765000000000,"model":"qwen3:8b","runtime":"native",)"
        R"("execution_mode":"auto","success":true,"timed_out":false,"machine":{"profile_sha256":")" +
            std::string(64, 'a') +
            R"(","name":"Machine locale","os":"Debian/13 \"trixie\"","cpu":"AMD Ryzen 7 7800X3D",)"
            R"("gpu":"Radeon RX 7800 XT","ram_gb":32.0,"vram_gb":16.0},"protocol":{"schema":)"
            R"("kelvanor.benchmark_protocol.v2","prompt_sha256":")" +
            std::string(64, 'b') + R"(","ollama_version":"0.9.0","settings_sha256":")" +
            std::string(64, 'c') + R"(","protocol_sha256":")" + std::string(64, 'd') +
            R"("},"metrics":{"generation_tokens_per_second":41.3,"prompt_tokens_per_second":350.5,)"
            R"("elapsed_ms":2400,"total_duration_ms":2300,"load_duration_ms":120,)"
            R"("eval_duration_ms":1900,"eval_count":80,"gpu_offload_percent":null,)"
            R"("runtime_vram_bytes":6000000000},"environment":{"gpu_driver":"550.54",)"
            R"("cuda_driver_max":"12.4","rebar_status":"enabled","pcie_link":"x16/x16",)"
            R"("app_version":"1.0.0","build_id":"build-42","source_commit":"0123abcd",)"
            R"("frozen":true,"time_bounded":true},"provenance":{"measurement_source":)"
            R"("ollama_api","runtime_evidence_source":"ollama_api_ps","local_only":true,)"
            R"("raw_prompt_stored":false,"raw_output_stored":false,"cause_proven":false}})");
    // The line reads back to the same entry.
    EXPECT_EQ(*parse_history_entry_line(line), entry);
}

} // namespace
} // namespace kelvanor
