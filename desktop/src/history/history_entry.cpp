#include "history/history_entry.hpp"

#include "core/byte_words.hpp"
#include "core/json_decode.hpp"
#include "core/json_quick_sax.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace kelvanor {
namespace {

template <class> struct MemberOf;
template <class R, class T> struct MemberOf<T R::*> {
    using record = R;
    using type = T;
};

// How a field's value is written in a line, for the straight decoder below.
enum class ValueKind { text, real, optional_real, count, flag, record };

template <class T> constexpr ValueKind kind_of() {
    if constexpr (std::is_same_v<T, std::string>)
        return ValueKind::text;
    else if constexpr (std::is_same_v<T, double>)
        return ValueKind::real;
    else if constexpr (std::is_same_v<T, std::optional<double>>)
        return ValueKind::optional_real;
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return ValueKind::count;
    else if constexpr (std::is_same_v<T, bool>)
        return ValueKind::flag;
    else
        return ValueKind::record;
}

struct Shape;

// One field of a record: its key, whether it may be left out, how its value
// is read into the record from a JSON value, and where a decoded scalar goes
// (the member's address in the record, typed by `kind`).
// How a key opens its member in a written line: `"key":`.
struct KeyToken {
    std::array<char, 32> bytes{};
    std::size_t size = 0;
};

constexpr KeyToken key_token(std::string_view key) {
    KeyToken token;
    if (key.size() + 3 > token.bytes.size())
        throw "a key too long for its token";
    token.bytes[token.size++] = '"';
    for (const char c : key)
        token.bytes[token.size++] = c;
    token.bytes[token.size++] = '"';
    token.bytes[token.size++] = ':';
    return token;
}

struct Field {
    std::string_view key;
    Result<void> (*read)(const json& value, void* record);
    void* (*at)(void* record);
    ValueKind kind;
    const Shape* nested; // the member's own fields when it is a record
    bool optional = false;
    KeyToken token = key_token(key);
};

struct Shape {
    std::span<const Field> fields;
};

template <auto Member> Result<void> read_member(const json& value, void* record) {
    using M = MemberOf<decltype(Member)>;
    static_cast<typename M::record*>(record)->*Member = TRY(decode_as<typename M::type>(value));
    return {};
}

template <auto Member> void* member_at(void* record) {
    return &(static_cast<typename MemberOf<decltype(Member)>::record*>(record)->*Member);
}

template <auto Member>
constexpr Field field(std::string_view key, const Shape* nested = nullptr, bool optional = false) {
    return Field{key,
                 &read_member<Member>,
                 &member_at<Member>,
                 kind_of<typename MemberOf<decltype(Member)>::type>(),
                 nested,
                 optional};
}

// Both forms of one record. The object form takes its members in the order
// the JSON value holds them (ascending bytes), so the first faulty key in
// that order is the one reported, and required keys still missing after the
// last member are reported in declared order.
template <class R>
Result<R> decode_record(const json& value, std::string_view name, const Shape& shape) {
    const auto& fields = shape.fields;
    TRY(RecordReader::open(value, name, fields.size()));
    R record{};
    if (value.is_array()) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            TRY(fields[i].read(value[i], &record));
        return record;
    }
    std::array<bool, 16> seen{};
    for (const auto& [key, member] : value.items()) {
        const auto it = std::find_if(fields.begin(), fields.end(),
                                     [&](const Field& f) { return f.key == key; });
        if (it == fields.end()) {
            std::vector<std::string_view> names;
            for (const auto& f : fields)
                names.push_back(f.key);
            return fail(unknown_field(key, names));
        }
        TRY(it->read(member, &record));
        seen[static_cast<std::size_t>(it - fields.begin())] = true;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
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
constexpr Shape kMachine{kMachineFields};

constexpr std::array kProtocolFields{
    field<&Protocol::schema>("schema"),
    field<&Protocol::prompt_sha256>("prompt_sha256"),
    field<&Protocol::ollama_version>("ollama_version"),
    field<&Protocol::settings_sha256>("settings_sha256"),
    field<&Protocol::protocol_sha256>("protocol_sha256"),
};
constexpr Shape kProtocol{kProtocolFields};

constexpr std::array kMetricsFields{
    field<&Metrics::generation_tokens_per_second>("generation_tokens_per_second"),
    field<&Metrics::prompt_tokens_per_second>("prompt_tokens_per_second"),
    field<&Metrics::elapsed_ms>("elapsed_ms"),
    field<&Metrics::total_duration_ms>("total_duration_ms"),
    field<&Metrics::load_duration_ms>("load_duration_ms"),
    field<&Metrics::eval_duration_ms>("eval_duration_ms"),
    field<&Metrics::eval_count>("eval_count"),
    field<&Metrics::gpu_offload_percent>("gpu_offload_percent", nullptr, /*optional=*/true),
    field<&Metrics::runtime_vram_bytes>("runtime_vram_bytes"),
};
constexpr Shape kMetrics{kMetricsFields};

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
constexpr Shape kEnvironment{kEnvironmentFields};

constexpr std::array kProvenanceFields{
    field<&Provenance::measurement_source>("measurement_source"),
    field<&Provenance::runtime_evidence_source>("runtime_evidence_source"),
    field<&Provenance::local_only>("local_only"),
    field<&Provenance::raw_prompt_stored>("raw_prompt_stored"),
    field<&Provenance::raw_output_stored>("raw_output_stored"),
    field<&Provenance::cause_proven>("cause_proven"),
};
constexpr Shape kProvenance{kProvenanceFields};

constexpr std::array kEntryFields{
    field<&Entry::schema>("schema"),
    field<&Entry::id>("id"),
    field<&Entry::created_at_ms>("created_at_ms"),
    field<&Entry::model>("model"),
    field<&Entry::runtime>("runtime"),
    field<&Entry::execution_mode>("execution_mode"),
    field<&Entry::success>("success"),
    field<&Entry::timed_out>("timed_out"),
    field<&Entry::machine>("machine", &kMachine),
    field<&Entry::protocol>("protocol", &kProtocol),
    field<&Entry::metrics>("metrics", &kMetrics),
    field<&Entry::environment>("environment", &kEnvironment),
    field<&Entry::provenance>("provenance", &kProvenance),
};
constexpr Shape kEntry{kEntryFields};

// Reads a line's events from the JSON lexer straight into an entry, with no
// value tree in between. It accepts exactly what the value road accepts for a
// well-formed entry (either form of every record, no unknown or repeated
// key, the same number kinds); anything else only makes it give up, and the
// value road then reads the line again to name the fault.
class StraightDecoder {
  public:
    explicit StraightDecoder(Entry& entry) : root_(&entry) {}

    bool null() {
        const Field* f = slot();
        if (!f || f->kind != ValueKind::optional_real)
            return false;
        *static_cast<std::optional<double>*>(f->at(record())) = std::nullopt;
        return filled();
    }
    bool boolean(bool v) {
        return scalar(ValueKind::flag, [&](void* at) { *static_cast<bool*>(at) = v; });
    }
    bool number_integer(json::number_integer_t v) {
        const Field* f = slot();
        if (f && f->kind == ValueKind::count) {
            if (v < 0)
                return false;
            *static_cast<std::uint64_t*>(f->at(record())) = static_cast<std::uint64_t>(v);
            return filled();
        }
        return real(static_cast<double>(v));
    }
    bool number_unsigned(json::number_unsigned_t v) {
        const Field* f = slot();
        if (f && f->kind == ValueKind::count) {
            *static_cast<std::uint64_t*>(f->at(record())) = v;
            return filled();
        }
        return real(static_cast<double>(v));
    }
    bool number_float(json::number_float_t v, const std::string&) { return real(v); }
    bool string(std::string& v) {
        return scalar(ValueKind::text,
                      [&](void* at) { *static_cast<std::string*>(at) = std::move(v); });
    }
    bool binary(json::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t) { return open(true); }
    bool key(std::string_view k) {
        Frame& frame = top();
        const auto& fields = frame.shape->fields;
        // The program writes keys in declared order: the search starts at the
        // field after the last one met.
        std::size_t i = frame.next_key;
        for (std::size_t n = 0; n < fields.size(); ++n, ++i) {
            if (i == fields.size())
                i = 0;
            if (fields[i].key == k) {
                if (frame.seen & (1u << i))
                    return false;
                frame.seen |= 1u << i;
                frame.pending = &fields[i];
                frame.next_key = i + 1;
                return true;
            }
        }
        return false;
    }
    bool end_object() {
        const Frame& frame = top();
        const auto& fields = frame.shape->fields;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!(frame.seen & (1u << i)) && !fields[i].optional)
                return false;
        }
        return close();
    }
    bool end_array() {
        if (top().index != top().shape->fields.size())
            return false;
        return close();
    }
    bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

  private:
    struct Frame {
        const Shape* shape;
        void* record;
        bool array;
        std::size_t index = 0;          // the array form's next position
        std::uint32_t seen = 0;         // the object form's keys met so far
        const Field* pending = nullptr; // the object form's key awaiting its value
        std::size_t next_key = 0;       // where the object form's key search starts
    };

    Frame& top() { return frames_[depth_ - 1]; }
    const Frame& top() const { return frames_[depth_ - 1]; }
    void* record() const { return top().record; }

    // The field the next value fills, if the record has one there.
    const Field* slot() const {
        if (depth_ == 0)
            return nullptr;
        const Frame& frame = top();
        if (frame.array)
            return frame.index < frame.shape->fields.size() ? &frame.shape->fields[frame.index]
                                                            : nullptr;
        return frame.pending;
    }

    bool filled() {
        Frame& frame = top();
        if (frame.array)
            ++frame.index;
        else
            frame.pending = nullptr;
        return true;
    }

    template <class Store> bool scalar(ValueKind kind, Store store) {
        const Field* f = slot();
        if (!f || f->kind != kind)
            return false;
        store(f->at(record()));
        return filled();
    }

    bool real(double v) {
        const Field* f = slot();
        if (!f)
            return false;
        if (f->kind == ValueKind::real)
            *static_cast<double*>(f->at(record())) = v;
        else if (f->kind == ValueKind::optional_real)
            *static_cast<std::optional<double>*>(f->at(record())) = v;
        else
            return false;
        return filled();
    }

    bool open(bool array) {
        if (depth_ == 0) {
            if (done_)
                return false;
            frames_[depth_] = {&kEntry, root_, array};
            ++depth_;
            return true;
        }
        const Field* f = slot();
        if (!f || f->kind != ValueKind::record || depth_ == frames_.size())
            return false;
        void* nested = f->at(record());
        frames_[depth_] = {f->nested, nested, array};
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        if (depth_ == 0) {
            done_ = true;
            return true;
        }
        return filled();
    }

    Entry* root_;
    // An entry's records hold no records of their own: two levels at most.
    std::array<Frame, 2> frames_{};
    std::size_t depth_ = 0;
    bool done_ = false;
};

// One member back to its default, a text keeping its storage.
void reset_member(const Field& f, void* at) {
    switch (f.kind) {
    case ValueKind::text:
        static_cast<std::string*>(at)->clear();
        break;
    case ValueKind::real:
        *static_cast<double*>(at) = 0;
        break;
    case ValueKind::optional_real:
        *static_cast<std::optional<double>*>(at) = std::nullopt;
        break;
    case ValueKind::count:
        *static_cast<std::uint64_t*>(at) = 0;
        break;
    case ValueKind::flag:
        *static_cast<bool*>(at) = false;
        break;
    case ValueKind::record:
        break;
    }
}

// An accepted line writes every required member, so only those a line may
// leave out need their default back before the next line is read.
void reset_optional_members(const Shape& shape, void* record) {
    for (const Field& f : shape.fields) {
        if (f.kind == ValueKind::record)
            reset_optional_members(*f.nested, f.at(record));
        else if (f.optional)
            reset_member(f, f.at(record));
    }
}

// Reads a line in the one form the program writes (`write_history_entry_json`):
// every key of every record once, in declared order, nested records as
// objects, no white space, texts without escapes, numbers in the quick
// reader's forms. Walking the field tables in that order it needs no key
// search and no events, and fills what the straight decoder fills from the
// same line. Any other form makes it give up, and the line takes the
// general road, which decides.
class WrittenFormReader {
  public:
    explicit WrittenFormReader(std::string_view line)
        : at_(line.data()), end_(line.data() + line.size()) {}

    bool read(Entry& entry) { return record(kEntry, &entry) && at_ == end_; }

  private:
    bool take(char c) {
        if (at_ == end_ || *at_ != c)
            return false;
        ++at_;
        return true;
    }
    bool take(std::string_view word) {
        if (static_cast<std::size_t>(end_ - at_) < word.size() ||
            std::string_view(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }

    // A line holds fifty keys: each `"key":` (five bytes at least) is
    // compared in words whose last one overlaps the one before, so no byte
    // loop whose length changes from key to key is left for the branch
    // predictor to miss.
    bool take_key(const KeyToken& token) {
        const std::size_t size = token.size;
        if (static_cast<std::size_t>(end_ - at_) < size)
            return false;
        const char* expected = token.bytes.data();
        bool same = true;
        if (size >= 8) {
            for (std::size_t i = 0; i + 8 < size; i += 8)
                same &= byte_words::load(at_ + i) == byte_words::load(expected + i);
            same &= byte_words::load(at_ + size - 8) == byte_words::load(expected + size - 8);
        } else {
            const auto load4 = [](const char* at) {
                std::uint32_t word;
                std::memcpy(&word, at, sizeof word);
                return word;
            };
            same = load4(at_) == load4(expected) &&
                   load4(at_ + size - 4) == load4(expected + size - 4);
        }
        if (!same)
            return false;
        at_ += size;
        return true;
    }

    bool record(const Shape& shape, void* into) {
        if (!take('{'))
            return false;
        for (std::size_t i = 0; i < shape.fields.size(); ++i) {
            const Field& f = shape.fields[i];
            if ((i > 0 && !take(',')) || !take_key(f.token) || !value(f, f.at(into)))
                return false;
        }
        return take('}');
    }

    bool value(const Field& f, void* at) {
        switch (f.kind) {
        case ValueKind::text:
            return text(*static_cast<std::string*>(at));
        case ValueKind::real:
            return real(*static_cast<double*>(at));
        case ValueKind::optional_real: {
            auto& held = *static_cast<std::optional<double>*>(at);
            double v = 0;
            if (take("null"))
                held.reset();
            else if (real(v))
                held = v;
            else
                return false;
            return true;
        }
        case ValueKind::count: {
            PlainNumber n;
            if (!number(n) || n.kind != PlainNumber::Kind::natural)
                return false;
            *static_cast<std::uint64_t*>(at) = n.magnitude;
            return true;
        }
        case ValueKind::flag: {
            auto& flag = *static_cast<bool*>(at);
            if (take("true"))
                flag = true;
            else if (take("false"))
                flag = false;
            else
                return false;
            return true;
        }
        case ValueKind::record:
            return record(*f.nested, at);
        }
        return false;
    }

    bool text(std::string& out) {
        std::string_view bytes;
        const char* after = take('"') ? read_plain_string(at_, end_, bytes) : nullptr;
        if (after == nullptr)
            return false;
        // Kept from line to line, the text has room already: an append after
        // the clear costs less than the general replace an assign goes through.
        out.clear();
        out.append(bytes);
        at_ = after;
        return true;
    }

    bool number(PlainNumber& n) {
        const char* after = read_plain_number(at_, end_, n);
        if (after == nullptr)
            return false;
        at_ = after;
        return true;
    }

    // An integer becomes a real as the straight decoder makes it one.
    bool real(double& out) {
        PlainNumber n;
        if (!number(n))
            return false;
        switch (n.kind) {
        case PlainNumber::Kind::fraction:
            out = n.fraction;
            break;
        case PlainNumber::Kind::negative:
            out = static_cast<double>(-static_cast<std::int64_t>(n.magnitude));
            break;
        case PlainNumber::Kind::natural:
            out = static_cast<double>(n.magnitude);
            break;
        }
        return true;
    }

    const char* at_;
    const char* end_;
};

bool decode_straight(std::string_view line, Entry& entry) {
    reset_optional_members(kEntry, &entry);
    StraightDecoder decoder(entry);
    // The program's own lines take the quick reader; a line it cannot read
    // alone (an escape, an exponent) goes through the full lexer.
    switch (quick_sax_parse(line, decoder)) {
    case QuickSaxResult::accepted:
        return true;
    case QuickSaxResult::refused:
        return false;
    case QuickSaxResult::unsupported:
        break;
    }
    reset_optional_members(kEntry, &entry);
    StraightDecoder full(entry);
    try {
        return json::sax_parse(line.data(), line.data() + line.size(), &full);
    } catch (const json::exception&) {
    }
    return false;
}

} // namespace

Result<Machine> Machine::from_value(const json& value) {
    return decode_record<Machine>(value, "VelmoraBenchmarkMachine", kMachine);
}

Result<Protocol> Protocol::from_value(const json& value) {
    return decode_record<Protocol>(value, "VelmoraBenchmarkProtocol", kProtocol);
}

Result<Metrics> Metrics::from_value(const json& value) {
    return decode_record<Metrics>(value, "VelmoraBenchmarkMetrics", kMetrics);
}

Result<Environment> Environment::from_value(const json& value) {
    return decode_record<Environment>(value, "VelmoraBenchmarkEnvironment", kEnvironment);
}

Result<Provenance> Provenance::from_value(const json& value) {
    return decode_record<Provenance>(value, "VelmoraBenchmarkProvenance", kProvenance);
}

Result<Entry> Entry::from_value(const json& value) {
    return decode_record<Entry>(value, "VelmoraBenchmarkHistoryEntry", kEntry);
}

namespace {

// Only a line that is not a well-formed entry pays for the value tree, which
// names its fault.
Result<Entry> read_by_value(std::string_view line) {
    const json value = TRY(parse_json_strict(line));
    return Entry::from_value(value);
}

} // namespace

Result<Entry> parse_history_entry_line(std::string_view line) {
    Entry entry;
    if (decode_straight(line, entry))
        return entry;
    return read_by_value(line);
}

bool read_written_history_line(std::string_view line, Entry& entry) {
    return WrittenFormReader(line).read(entry);
}

bool read_history_entry_line(std::string_view line, Entry& entry) {
    if (decode_straight(line, entry))
        return true;
    auto parsed = read_by_value(line);
    if (!parsed)
        return false;
    entry = std::move(*parsed);
    return true;
}

Result<std::vector<Entry>> history_entries_from_json(const json& value) {
    return decode_as<std::vector<Entry>>(value);
}

} // namespace kelvanor
