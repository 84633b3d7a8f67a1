/*
 * Decides whether a history entry may be kept and writes its compact JSON text. Both validators
 * run the same group checks in a fixed order and stop at the first that fails, so a message names
 * the earliest fault. The size rule comes last because it measures the text the writer produces
 * from the entry. That text grows in one string passed down by reference: each nested record opens
 * its own writer on it, and scope ends close the braces.
 */
#include "history/history_entry_check.hpp"

#include "core/byte_words.hpp"
#include "core/canonical_json.hpp"
#include "core/plain_text.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace kelvanor {
namespace {

bool is_history_id(std::string_view id) {
    // Both limits are inclusive: "bench-12" (8 bytes) passes and "bench-1" (7) fails. The loop
    // admits ASCII alone, so bytes and characters are the same count here.
    if (id.size() < 8 || id.size() > 96)
        return false;
    for (const char c : id) {
        // Written as ranges, so no locale plays a part. A byte of a non-ASCII letter lies outside
        // each range whether char is signed or not.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// One lookup a byte: every entry holds four digests, read for each line.
constexpr std::array<bool, 256> kHexDigits = [] {
    std::array<bool, 256> digits{};
    for (const char c : std::string_view("0123456789abcdefABCDEF"))
        digits[static_cast<unsigned char>(c)] = true;
    return digits;
}();

bool is_hex_digest(std::string_view text) {
    if (text.size() != 64)
        return false;
    // No early exit: all 64 bytes are looked up and the results combined, so the loop has no
    // branch that depends on the text.
    bool ok = true;
    // The cast keeps the index within 0 to 255; where char is signed, byte 0xC3 would otherwise
    // index at -61.
    for (const char c : text)
        ok &= kHexDigits[static_cast<unsigned char>(c)];
    return ok;
}

// -0.0 is not below 0 and passes.
bool is_sane(double value) {
    // isfinite is needed for NaN as well as infinity: NaN < 0 is false, so the second test alone
    // would let NaN through.
    return std::isfinite(value) && !(value < 0);
}

// Borrows the text, so it must not outlive the entry it points into; the lists built below last
// for one call.
struct CappedText {
    std::string_view text;
    std::size_t cap;
};

// Stops at the first text that fails. An empty text passes under any cap, so these fields may be
// blank.
bool all_texts_pass(std::initializer_list<CappedText> texts) {
    for (const auto& [text, cap] : texts) {
        if (!check_history_text(text, cap))
            return false;
    }
    return true;
}

bool contract_holds(const VelmoraBenchmarkHistoryEntry& e) {
    if (e.created_at_ms == 0)
        return false;
    // The model must also hold something besides white space: "   " passes the text check but
    // trims to nothing and is refused.
    if (!check_history_text(e.model, 200) || trim_white_space(e.model).empty())
        return false;
    if (!all_texts_pass({{e.runtime, 80},
                         {e.execution_mode, 40},
                         {e.machine.name, 200},
                         {e.machine.os, 200},
                         {e.machine.cpu, 240},
                         {e.machine.gpu, 240}}))
        return false;
    if (!is_hex_digest(e.machine.profile_sha256))
        return false;
    // The protocol's schema is only capped, not compared with a fixed name as the entry's own
    // schema is.
    if (!all_texts_pass({{e.protocol.schema, 120}, {e.protocol.ollama_version, 80}}))
        return false;
    return is_hex_digest(e.protocol.prompt_sha256) && is_hex_digest(e.protocol.settings_sha256) &&
           is_hex_digest(e.protocol.protocol_sha256);
}

bool metrics_hold(const VelmoraBenchmarkHistoryEntry& e) {
    const auto& offload = e.metrics.gpu_offload_percent;
    // The two memory sizes of the machine are judged here with the rates, so a negative ram_gb
    // gives the metrics message and not the contract one. An absent offload passes; a present one
    // must lie from 0 to 100, both included.
    return is_sane(e.machine.ram_gb) && is_sane(e.machine.vram_gb) &&
           is_sane(e.metrics.generation_tokens_per_second) &&
           is_sane(e.metrics.prompt_tokens_per_second) &&
           (!offload || (is_sane(*offload) && *offload <= 100));
}

bool privacy_holds(const VelmoraBenchmarkProvenance& p) {
    // One combination of the four flags passes: local_only set and the other three clear.
    return p.local_only && !p.raw_prompt_stored && !p.raw_output_stored && !p.cause_proven;
}

bool metadata_holds(const VelmoraBenchmarkHistoryEntry& e) {
    const auto& env = e.environment;
    return all_texts_pass({{env.gpu_driver, 120},
                           {env.cuda_driver_max, 120},
                           {env.rebar_status, 80},
                           {env.pcie_link, 80},
                           {env.app_version, 80},
                           {env.build_id, 120},
                           {env.source_commit, 120},
                           {e.provenance.measurement_source, 120},
                           {e.provenance.runtime_evidence_source, 120}});
}

// Writes one record's members in the order they are added.
class ObjectWriter {
  public:
    // The opening brace is written at once and the closing one by the destructor, so the scope of
    // a writer is the extent of its object. The string must outlive the writer.
    explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
    ~ObjectWriter() { out_ += '}'; }
    // A copy would append a second closing brace when it is destroyed.
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    // Scalars share the canonical writer, so strings and floats read as in
    // every other text the program writes.
    void member(std::string_view key, const json& value) {
        open(key);
        write_recursive_key_sort_json(value, out_);
    }
    // Writes the separator and key, then hands back the string so a nested writer can put its
    // object where the value belongs. The caller must append exactly one value before the next
    // key. Keys are copied without escaping, so they have to be plain names.
    std::string& open(std::string_view key) {
        // The comma goes before each key but the first, so none is left before the closing brace.
        if (!first_)
            out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += key;
        out_ += "\":";
        return out_;
    }

  private:
    std::string& out_;
    bool first_ = true;
};

void write_machine(const VelmoraBenchmarkMachine& m, std::string& out) {
    ObjectWriter w(out);
    w.member("profile_sha256", m.profile_sha256);
    w.member("name", m.name);
    w.member("os", m.os);
    w.member("cpu", m.cpu);
    w.member("gpu", m.gpu);
    w.member("ram_gb", m.ram_gb);
    w.member("vram_gb", m.vram_gb);
}

void write_protocol(const VelmoraBenchmarkProtocol& p, std::string& out) {
    ObjectWriter w(out);
    w.member("schema", p.schema);
    w.member("prompt_sha256", p.prompt_sha256);
    w.member("ollama_version", p.ollama_version);
    w.member("settings_sha256", p.settings_sha256);
    w.member("protocol_sha256", p.protocol_sha256);
}

void write_metrics(const VelmoraBenchmarkMetrics& m, std::string& out) {
    ObjectWriter w(out);
    w.member("generation_tokens_per_second", m.generation_tokens_per_second);
    w.member("prompt_tokens_per_second", m.prompt_tokens_per_second);
    w.member("elapsed_ms", m.elapsed_ms);
    w.member("total_duration_ms", m.total_duration_ms);
    w.member("load_duration_ms", m.load_duration_ms);
    w.member("eval_duration_ms", m.eval_duration_ms);
    w.member("eval_count", m.eval_count);
    // The key is written even when the value is unknown, so each metrics object has the same keys
    // in the same order. Both branches are json because the conditional needs one common type.
    w.member("gpu_offload_percent",
             m.gpu_offload_percent ? json(*m.gpu_offload_percent) : json(nullptr));
    w.member("runtime_vram_bytes", m.runtime_vram_bytes);
}

void write_environment(const VelmoraBenchmarkEnvironment& e, std::string& out) {
    ObjectWriter w(out);
    w.member("gpu_driver", e.gpu_driver);
    w.member("cuda_driver_max", e.cuda_driver_max);
    w.member("rebar_status", e.rebar_status);
    w.member("pcie_link", e.pcie_link);
    w.member("app_version", e.app_version);
    w.member("build_id", e.build_id);
    w.member("source_commit", e.source_commit);
    w.member("frozen", e.frozen);
    w.member("time_bounded", e.time_bounded);
}

void write_provenance(const VelmoraBenchmarkProvenance& p, std::string& out) {
    ObjectWriter w(out);
    w.member("measurement_source", p.measurement_source);
    w.member("runtime_evidence_source", p.runtime_evidence_source);
    w.member("local_only", p.local_only);
    w.member("raw_prompt_stored", p.raw_prompt_stored);
    w.member("raw_output_stored", p.raw_output_stored);
    w.member("cause_proven", p.cause_proven);
}

} // namespace

bool check_history_text(std::string_view text, std::size_t cap) {
    // The cap counts bytes, not characters: 100 two-byte characters just fill a cap of 200.
    if (text.size() > cap)
        return false;
    std::size_t i = 0;
    // Eight printable ASCII bytes at a time: none below 0x20, none 0x7f and
    // no high bit.
    for (; i + 8 <= text.size(); i += 8) {
        // The loop condition keeps the load inside the text: for 20 bytes, words are read at 0 and
        // 8, and bytes 16 to 19 are left to the next loop.
        const std::uint64_t word = byte_words::load(text.data() + i);
        // A hit does not refuse the text, since a high bit may belong to an allowed character. It
        // only stops the fast loop at the start of that word, and the rest is judged byte by byte.
        // As 0xC2 has its high bit set, a C2 9F pair split between two words is still met whole.
        if ((byte_words::below(word, 0x20) | byte_words::equal(word, 0x7f) |
             byte_words::high(word)) != 0)
            break;
    }
    for (; i < text.size(); ++i) {
        // Without the cast, a signed char holding 0xC3 would compare as negative and be refused as
        // a control.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f)
            return false;
        // U+0080-009F are C2 80 to C2 9F in UTF-8.
        if (byte == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f)
                return false;
        }
    }
    return true;
}

namespace {

// Every rule but the size, in the order the messages are given.
Result<void> check_entry_groups(const VelmoraBenchmarkHistoryEntry& entry) {
    if (entry.schema != kHistoryEntrySchema)
        return fail("Schema d'historique incompatible.");
    if (!is_history_id(entry.id))
        return fail("Identifiant de mesure invalide.");
    if (!contract_holds(entry))
        return fail("Contrat de mesure invalide.");
    if (!metrics_hold(entry))
        return fail("Metriques de mesure invalides.");
    if (!privacy_holds(entry.provenance))
        return fail("Frontiere de confidentialite de l'historique invalide.");
    if (!metadata_holds(entry))
        return fail("Metadonnees de mesure invalides.");
    return {};
}

Result<void> check_entry_size(std::size_t bytes) {
    if (bytes > kHistoryEntryMaxBytes)
        return fail("Mesure trop volumineuse.");
    return {};
}

} // namespace

Result<void> validate_velmora_history_entry(const VelmoraBenchmarkHistoryEntry& entry) {
    // A failing group ends the call here, so only entries with finite numbers and capped texts are
    // written out to be measured.
    TRY(check_entry_groups(entry));
    std::string text;
    write_history_entry_json(entry, text);
    return check_entry_size(text.size());
}

Result<void> validate_history_entry_read(const VelmoraBenchmarkHistoryEntry& entry,
                                         std::size_t text_bytes) {
    // The groups are checked whatever the length of the text; only the measuring can be skipped.
    TRY(check_entry_groups(entry));
    // Every text of an entry that passed the groups has its own cap, so its
    // compact text, whatever number forms or escapes its line used, stays far
    // below the size limit: a line within the limit passes without being
    // written again. Only a longer line (padded with white space) is measured
    // by its compact text, as an entry given to the import is.
    if (text_bytes <= kHistoryEntryMaxBytes)
        return {};
    std::string text;
    write_history_entry_json(entry, text);
    return check_entry_size(text.size());
}

// Checks nothing, appends without clearing what the string already holds, and adds no line feed at
// the end.
void write_history_entry_json(const VelmoraBenchmarkHistoryEntry& entry, std::string& out) {
    ObjectWriter w(out);
    w.member("schema", entry.schema);
    w.member("id", entry.id);
    w.member("created_at_ms", entry.created_at_ms);
    w.member("model", entry.model);
    w.member("runtime", entry.runtime);
    w.member("execution_mode", entry.execution_mode);
    w.member("success", entry.success);
    w.member("timed_out", entry.timed_out);
    // The argument is evaluated before the call's body, so the key stands in the text before the
    // nested writer adds its brace. That writer is gone when the call returns, so its object is
    // closed before the next key.
    write_machine(entry.machine, w.open("machine"));
    write_protocol(entry.protocol, w.open("protocol"));
    write_metrics(entry.metrics, w.open("metrics"));
    write_environment(entry.environment, w.open("environment"));
    write_provenance(entry.provenance, w.open("provenance"));
}

} // namespace kelvanor
