#include "history/history_entry.hpp"

#include "core/json_decode.hpp"

#include <algorithm>
#include <array>

namespace kelvanor {
namespace {

template <class> struct MemberOf;
template <class R, class T> struct MemberOf<T R::*> {
    using record = R;
    using type = T;
};

// One field of a record: its key, whether it may be left out, and how its
// value is read into the record.
template <class R> struct Field {
    std::string_view key;
    Result<void> (*read)(const json& value, R& record);
    bool optional = false;
};

template <auto Member>
Result<void> read_member(const json& value, typename MemberOf<decltype(Member)>::record& record) {
    record.*Member = TRY(decode_as<typename MemberOf<decltype(Member)>::type>(value));
    return {};
}

template <auto Member> constexpr auto field(std::string_view key, bool optional = false) {
    using R = typename MemberOf<decltype(Member)>::record;
    return Field<R>{key, &read_member<Member>, optional};
}

// Both forms of one record. The object form takes its members in the order
// the JSON value holds them (ascending bytes), so the first faulty key in
// that order is the one reported, and required keys still missing after the
// last member are reported in declared order.
template <class R, std::size_t N>
Result<R> decode_record(const json& value, std::string_view name,
                        const std::array<Field<R>, N>& fields) {
    TRY(RecordReader::open(value, name, N));
    R record{};
    if (value.is_array()) {
        for (std::size_t i = 0; i < N; ++i)
            TRY(fields[i].read(value[i], record));
        return record;
    }
    std::array<bool, N> seen{};
    for (const auto& [key, member] : value.items()) {
        const auto it = std::find_if(fields.begin(), fields.end(),
                                     [&](const Field<R>& f) { return f.key == key; });
        if (it == fields.end()) {
            std::array<std::string_view, N> names;
            std::transform(fields.begin(), fields.end(), names.begin(),
                           [](const Field<R>& f) { return f.key; });
            return fail(unknown_field(key, names));
        }
        TRY(it->read(member, record));
        seen[static_cast<std::size_t>(it - fields.begin())] = true;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (!seen[i] && !fields[i].optional)
            return fail(missing_field(fields[i].key));
    }
    return record;
}

using Machine = VelmoraBenchmarkMachine;
using Protocol = VelmoraBenchmarkProtocol;
using Metrics = VelmoraBenchmarkMetrics;
using Environment = VelmoraBenchmarkEnvironment;
using Provenance = VelmoraBenchmarkProvenance;
using Entry = VelmoraBenchmarkHistoryEntry;

constexpr std::array kMachineFields{
    field<&Machine::profile_sha256>("profile_sha256"),
    field<&Machine::name>("name"),
    field<&Machine::os>("os"),
    field<&Machine::cpu>("cpu"),
    field<&Machine::gpu>("gpu"),
    field<&Machine::ram_gb>("ram_gb"),
    field<&Machine::vram_gb>("vram_gb"),
};

constexpr std::array kProtocolFields{
    field<&Protocol::schema>("schema"),
    field<&Protocol::prompt_sha256>("prompt_sha256"),
    field<&Protocol::ollama_version>("ollama_version"),
    field<&Protocol::settings_sha256>("settings_sha256"),
    field<&Protocol::protocol_sha256>("protocol_sha256"),
};

constexpr std::array kMetricsFields{
    field<&Metrics::generation_tokens_per_second>("generation_tokens_per_second"),
    field<&Metrics::prompt_tokens_per_second>("prompt_tokens_per_second"),
    field<&Metrics::elapsed_ms>("elapsed_ms"),
    field<&Metrics::total_duration_ms>("total_duration_ms"),
    field<&Metrics::load_duration_ms>("load_duration_ms"),
    field<&Metrics::eval_duration_ms>("eval_duration_ms"),
    field<&Metrics::eval_count>("eval_count"),
    field<&Metrics::gpu_offload_percent>("gpu_offload_percent", /*optional=*/true),
    field<&Metrics::runtime_vram_bytes>("runtime_vram_bytes"),
};

constexpr std::array kEnvironmentFields{
    field<&Environment::gpu_driver>("gpu_driver"),
    field<&Environment::cuda_driver_max>("cuda_driver_max"),
    field<&Environment::rebar_status>("rebar_status"),
    field<&Environment::pcie_link>("pcie_link"),
    field<&Environment::app_version>("app_version"),
    field<&Environment::build_id>("build_id"),
    field<&Environment::source_commit>("source_commit"),
    field<&Environment::frozen>("frozen"),
    field<&Environment::time_bounded>("time_bounded"),
};

constexpr std::array kProvenanceFields{
    field<&Provenance::measurement_source>("measurement_source"),
    field<&Provenance::runtime_evidence_source>("runtime_evidence_source"),
    field<&Provenance::local_only>("local_only"),
    field<&Provenance::raw_prompt_stored>("raw_prompt_stored"),
    field<&Provenance::raw_output_stored>("raw_output_stored"),
    field<&Provenance::cause_proven>("cause_proven"),
};

constexpr std::array kEntryFields{
    field<&Entry::schema>("schema"),
    field<&Entry::id>("id"),
    field<&Entry::created_at_ms>("created_at_ms"),
    field<&Entry::model>("model"),
    field<&Entry::runtime>("runtime"),
    field<&Entry::execution_mode>("execution_mode"),
    field<&Entry::success>("success"),
    field<&Entry::timed_out>("timed_out"),
    field<&Entry::machine>("machine"),
    field<&Entry::protocol>("protocol"),
    field<&Entry::metrics>("metrics"),
    field<&Entry::environment>("environment"),
    field<&Entry::provenance>("provenance"),
};

} // namespace

Result<Machine> Machine::from_value(const json& value) {
    return decode_record(value, "VelmoraBenchmarkMachine", kMachineFields);
}

Result<Protocol> Protocol::from_value(const json& value) {
    return decode_record(value, "VelmoraBenchmarkProtocol", kProtocolFields);
}

Result<Metrics> Metrics::from_value(const json& value) {
    return decode_record(value, "VelmoraBenchmarkMetrics", kMetricsFields);
}

Result<Environment> Environment::from_value(const json& value) {
    return decode_record(value, "VelmoraBenchmarkEnvironment", kEnvironmentFields);
}

Result<Provenance> Provenance::from_value(const json& value) {
    return decode_record(value, "VelmoraBenchmarkProvenance", kProvenanceFields);
}

Result<Entry> Entry::from_value(const json& value) {
    return decode_record(value, "VelmoraBenchmarkHistoryEntry", kEntryFields);
}

Result<Entry> parse_history_entry_line(std::string_view line) {
    const json value = TRY(parse_json_strict(line));
    return Entry::from_value(value);
}

Result<std::vector<Entry>> history_entries_from_json(const json& value) {
    return decode_as<std::vector<Entry>>(value);
}

} // namespace kelvanor
