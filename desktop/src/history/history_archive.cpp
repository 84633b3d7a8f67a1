#include "history/history_archive.hpp"

#include "core/console_text.hpp"
#include "core/plain_text.hpp"
#include "core/poisoning_lock.hpp"
#include "history/history_entry_check.hpp"
#include "platform/file_io.hpp"
#include "platform/state_file.hpp"

#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_set>

namespace kelvanor {

namespace fs = std::filesystem;

// What the archive's lines held when it was last read, and where that
// reading stopped. The archive only grows between clears, so the next import
// or list reads just the lines appended since. A file that is no longer the
// one read (another file, shorter, or rewritten where it was read) is read
// whole again.
constexpr std::size_t kRecentMax = 200;

// The newest valid entries in file order, as many as a list may return, and
// one spare slot the next line is read into. A line judged valid takes the
// oldest's place by moving the spare, so a long archive is judged without an
// entry built, moved or freed per line; an invalid line leaves them be.
class RecentEntries {
  public:
    VelmoraBenchmarkHistoryEntry& spare() {
        if (slots_.size() == spare_)
            slots_.emplace_back();
        return slots_[spare_];
    }
    void keep_spare() {
        spare_ = (spare_ + 1) % kSlots;
        held_ = std::min(held_ + 1, kRecentMax);
    }
    std::size_t size() const { return held_; }
    // The newest `count` (at most `size()`), oldest first, into `out`.
    void copy_newest(std::size_t count, std::vector<VelmoraBenchmarkHistoryEntry>& out) const {
        for (std::size_t k = count; k > 0; --k)
            out.push_back(slots_[(spare_ + kSlots - k) % kSlots]);
    }

  private:
    static constexpr std::size_t kSlots = kRecentMax + 1;
    std::vector<VelmoraBenchmarkHistoryEntry> slots_;
    std::size_t spare_ = 0;
    std::size_t held_ = 0;
};

// Every id taken by a valid line. Their bytes sit one after another in
// blocks that never move, and the set is one array of slots (each the id's
// hash and where its bytes are), probed in order from the hash: a long
// archive costs no allocation per id, and a look-up reads one slot where a
// set of nodes follows a chain through memory a cold read has not touched.
class TakenIds {
  public:
    void reserve(std::size_t count) {
        if (slots_.size() < slots_for(count))
            rehash(slots_for(count));
    }
    bool contains(std::string_view id) const {
        return !slots_.empty() && slots_[probe(id, hash_of(id))].at != nullptr;
    }
    // False when the id was taken already.
    bool insert(std::string_view id) {
        if (slots_.size() < slots_for(count_ + 1))
            rehash(std::max(kFirstSlots, slots_.size() * 2));
        const std::uint32_t hash = hash_of(id);
        Slot& slot = slots_[probe(id, hash)];
        if (slot.at != nullptr)
            return false;
        if (blocks_.empty() || used_ + id.size() > kBlockBytes) {
            blocks_.push_back(std::make_unique<char[]>(std::max(kBlockBytes, id.size())));
            used_ = 0;
        }
        char* at = blocks_.back().get() + used_;
        std::memcpy(at, id.data(), id.size());
        used_ += id.size();
        slot = {at, hash, static_cast<std::uint32_t>(id.size())};
        ++count_;
        return true;
    }

  private:
    struct Slot {
        const char* at = nullptr; // none: the slot is free
        std::uint32_t hash = 0;
        std::uint32_t size = 0;
    };
    static constexpr std::size_t kBlockBytes = 64 * 1024;
    static constexpr std::size_t kFirstSlots = 64;

    static std::uint32_t hash_of(std::string_view id) {
        return static_cast<std::uint32_t>(std::hash<std::string_view>{}(id));
    }
    // A power of two that keeps the slots at most 70 % full.
    static std::size_t slots_for(std::size_t count) {
        return std::bit_ceil(std::max(kFirstSlots, count * 10 / 7 + 1));
    }
    // The slot that holds `id`, or the free one where it belongs.
    std::size_t probe(std::string_view id, std::uint32_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.at == nullptr ||
                (slot.hash == hash && std::string_view(slot.at, slot.size) == id))
                return i;
        }
    }
    void rehash(std::size_t size) {
        std::vector<Slot> old(size);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.at != nullptr)
                slots_[probe(std::string_view(slot.at, slot.size), slot.hash)] = slot;
        }
    }

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

struct HistoryScanState {
    fs::path path;
    FileIdentity identity;
    // Just after the last line feed read; an unterminated last line is read
    // again each time, since a later append may still complete it.
    std::uint64_t read_to = 0;
    // The bytes just before `read_to`, compared on the next read.
    std::string seen_end;
    std::uint64_t total = 0;
    std::uint64_t invalid = 0;
    // Every id taken by a valid line: a later line with the same id is invalid.
    TakenIds ids;
    RecentEntries recent;
};

namespace {

constexpr std::string_view kStatusSchema = "kelvanor.velmora_benchmark_history_status.v1";
constexpr std::string_view kPageSchema = "kelvanor.velmora_benchmark_history_page.v1";
constexpr std::size_t kReadChunkBytes = 64 * 1024;

// Bytes before the read point compared with the file before reading on: a
// line or more, so a rewrite in place shows in its ids.
constexpr std::size_t kSeenEndBytes = 4096;

// Runs `fn` under the history lock; a lock broken by an earlier holder gives
// the archive's own text.
template <class F>
auto with_history_lock(HistoryArchiveLock& archive, F&& fn)
    -> std::invoke_result_t<F, HistoryScanState&> {
    auto outcome = archive.lock().with_lock(std::forward<F>(fn));
    if (!outcome)
        return fail("Verrou d'historique indisponible.");
    return std::move(*outcome);
}

// What one line holds: nothing (blank), a fault, or an entry (read into
// `entry`) whose id is still to be compared with the ids taken before it.
enum class LineKind { blank, invalid, entry };

LineKind judge_line(std::string_view line, VelmoraBenchmarkHistoryEntry& entry) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // The program's own lines are read in their one written form, which
    // checks their texts as UTF-8 while it reads them: the whole line needs
    // no scan of its own.
    if (read_written_history_line(line, entry))
        return validate_history_entry_read(entry, line.size()) ? LineKind::entry
                                                               : LineKind::invalid;
    // A line that is not UTF-8 is one bad line, not a reason to refuse every
    // later read of the archive.
    if (!is_valid_utf8(line))
        return LineKind::invalid;
    if (trim_white_space(line).empty())
        return LineKind::blank;
    if (!read_history_entry_line(line, entry) || !validate_history_entry_read(entry, line.size()))
        return LineKind::invalid;
    return LineKind::entry;
}

void take_line(std::string_view line, HistoryScanState& state) {
    auto& entry = state.recent.spare();
    const LineKind kind = judge_line(line, entry);
    if (kind == LineKind::blank)
        return;
    if (kind == LineKind::invalid || !state.ids.insert(entry.id)) {
        ++state.invalid;
        return;
    }
    ++state.total;
    state.recent.keep_spare();
}

// The last line when it has no line feed yet (not kept in the state).
struct LastLine {
    bool valid = false;
    bool invalid = false;
    VelmoraBenchmarkHistoryEntry entry;
};

LastLine judge_last_line(std::string_view line, const HistoryScanState& state) {
    LastLine last;
    const LineKind kind = judge_line(line, last.entry);
    last.valid = kind == LineKind::entry && !state.ids.contains(last.entry.id);
    last.invalid = kind == LineKind::invalid || (kind == LineKind::entry && !last.valid);
    return last;
}

// The archive as the caller sees it: the state's lines, plus the last line
// when it has no line feed yet.
struct HistoryView {
    const HistoryScanState& state;
    LastLine last;
    std::uint64_t total() const { return state.total + (last.valid ? 1 : 0); }
    std::uint64_t invalid() const { return state.invalid + (last.invalid ? 1 : 0); }
    bool taken(const std::string& id) const {
        return state.ids.contains(id) || (last.valid && last.entry.id == id);
    }
};

// The `size` bytes at `offset`, fewer when the file ends before.
Result<std::string> bytes_at(const UniqueFd& fd, std::uint64_t offset, std::size_t size) {
    return TRY_SAYING("Historique illisible: ", read_span_at(fd, offset, size));
}

// Reads what the file holds past the state's read point into the state, and
// judges the unterminated last line. An absent file, or one whose metadata
// cannot be read, is an empty archive; a link in its place is refused, as
// the import never appends through one.
Result<HistoryView> read_history(const fs::path& path, HistoryScanState& state) {
    const auto named = inspect_path(path);
    if (!named || named->kind == PathKind::absent) {
        state = HistoryScanState{};
        return HistoryView{state, {}};
    }
    auto fd = open_regular_file(path, FileAccess::read);
    if (!fd) {
        // Something other than a file there cannot be read as lines.
        const bool not_a_file =
            fd.error() == std::errc::is_a_directory || fd.error() == std::errc::invalid_argument;
        return fail((not_a_file ? "Historique illisible: " : "Impossible de lire l'historique: ") +
                    fd.error().message());
    }
    const auto info = inspect_open_file(*fd);
    if (!info)
        return fail("Historique illisible: " + info.error().message());
    const bool same_file =
        state.path == path && state.identity == info->identity && info->size >= state.read_to &&
        TRY(bytes_at(*fd, state.read_to - state.seen_end.size(), state.seen_end.size())) ==
            state.seen_end;
    if (!same_file) {
        state = HistoryScanState{};
        state.path = path;
        state.identity = info->identity;
        // The program's lines run near 1.4 KB: room for the ids of a file
        // this size, so the set does not rehash as it grows.
        state.ids.reserve(static_cast<std::size_t>(info->size / 1024));
    }
    // A failure while reading leaves a state that no later read may trust.
    struct Guard {
        HistoryScanState& state;
        bool done = false;
        ~Guard() {
            if (!done)
                state = HistoryScanState{};
        }
    } guard{state};

    std::uint64_t offset = state.read_to;
    std::string line; // a line that runs over a chunk's end
    bool overlong = false;
    std::vector<char> chunk(kReadChunkBytes);
    for (;;) {
        const auto got = read_at(*fd, chunk.data(), chunk.size(), offset);
        if (!got)
            return fail("Historique illisible: " + got.error().message());
        if (*got == 0)
            break;
        std::string_view rest(chunk.data(), *got);
        offset += *got;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::string_view piece = rest.substr(0, end);
            const bool whole = end != std::string_view::npos;
            // A line that lies inside one chunk is read where it lies.
            const bool in_place = whole && line.empty();
            if (!overlong) {
                if (line.size() + piece.size() > kHistoryLineMaxBytes) {
                    overlong = true;
                    line.clear();
                } else if (!in_place) {
                    line.append(piece);
                }
            }
            if (!whole)
                break;
            if (overlong)
                ++state.invalid;
            else if (in_place)
                take_line(piece, state);
            else
                take_line(line, state);
            line.clear();
            overlong = false;
            rest.remove_prefix(end + 1);
            state.read_to = offset - rest.size();
        }
    }
    LastLine last;
    if (overlong)
        last.invalid = true;
    else if (!line.empty())
        last = judge_last_line(line, state);

    const auto keep =
        static_cast<std::size_t>(std::min<std::uint64_t>(state.read_to, kSeenEndBytes));
    state.seen_end = TRY(bytes_at(*fd, state.read_to - keep, keep));
    guard.done = true;
    return HistoryView{state, std::move(last)};
}

// True when the file holds bytes and the last one is not a line feed: a line
// torn by an earlier crash, which the next line must not be glued to.
IoResult<bool> ends_without_line_feed(const UniqueFd& fd) {
    const auto size = TRY(file_size(fd));
    if (size == 0)
        return false;
    const std::string last = TRY(read_span_at(fd, size - 1, 1));
    if (last.size() != 1)
        return fail_io(std::make_error_code(std::errc::io_error));
    return last != "\n";
}

Result<void> append_entries(const fs::path& path,
                            const std::vector<const VelmoraBenchmarkHistoryEntry*>& entries) {
    TRY_SAYING("Dossier d'historique indisponible: ", ensure_private_dir(path.parent_path()));
    // Never through a link planted at the name: an import would append to
    // whatever file it points at.
    auto fd = open_regular_file(path, FileAccess::append);
    if (!fd)
        return fail("Impossible d'ouvrir l'historique: " + fd.error().message());
    const auto torn = ends_without_line_feed(*fd);
    if (!torn)
        return fail("Impossible d'ecrire l'historique: " + torn.error().message());
    std::string bytes;
    if (*torn)
        bytes += '\n';
    for (const auto* entry : entries) {
        write_history_entry_json(*entry, bytes);
        bytes += '\n';
    }
    TRY_SAYING("Impossible d'ecrire l'historique: ", write_all(*fd, bytes));
    TRY_SAYING("Impossible de finaliser l'historique: ", sync_file(*fd));
    TRY_SAYING("Impossible de finaliser l'historique: ", fd->close());
    return {};
}

struct CountsWriter {
    std::string out;
    void count(std::string_view key, std::uint64_t value) {
        out += ",\"";
        out += key;
        out += "\":";
        out += std::to_string(value);
    }
};

std::string record_head(std::string_view schema) {
    return "{\"schema\":\"" + std::string(schema) + "\",\"local_only\":true";
}

} // namespace

std::string serialize_history_status(const VelmoraBenchmarkHistoryStatus& status) {
    CountsWriter w{record_head(kStatusSchema)};
    w.count("total", status.total);
    w.count("imported", status.imported);
    w.count("duplicates", status.duplicates);
    w.count("invalid_entries", status.invalid_entries);
    return w.out + '}';
}

std::string serialize_history_page(const VelmoraBenchmarkHistoryPage& page) {
    CountsWriter w{record_head(kPageSchema)};
    w.count("total", page.total);
    w.count("returned", page.entries.size());
    w.count("invalid_entries", page.invalid_entries);
    w.out += ",\"entries\":[";
    for (std::size_t i = 0; i < page.entries.size(); ++i) {
        if (i > 0)
            w.out += ',';
        write_history_entry_json(page.entries[i], w.out);
    }
    return w.out + "]}";
}

Result<fs::path> velmora_history_path(const AppHandle& app) {
    if (app.data_dir.empty())
        return fail("Dossier d'historique indisponible: " +
                    std::make_error_code(std::errc::no_such_file_or_directory).message());
    TRY_SAYING("Impossible de creer le dossier d'historique: ", ensure_private_dir(app.data_dir));
    return app.data_dir / std::string(kHistoryFileName);
}

Result<void> remove_velmora_history_file(const fs::path& path) {
    auto removed = remove_file(path);
    if (!removed && removed.error() != std::errc::no_such_file_or_directory)
        return fail("Impossible de vider l'historique: " + removed.error().message());
    return {};
}

HistoryArchiveLock::HistoryArchiveLock()
    : lock_(std::make_unique<PoisoningLock<HistoryScanState>>()) {}
HistoryArchiveLock::~HistoryArchiveLock() = default;
PoisoningLock<HistoryScanState>& HistoryArchiveLock::lock() {
    return *lock_;
}

std::size_t effective_history_limit(std::optional<std::uint64_t> limit) {
    if (!limit)
        return 80;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(*limit, 1, 200));
}

Result<VelmoraBenchmarkHistoryStatus>
import_velmora_benchmark_history(const AppHandle& app, HistoryArchiveLock& archive,
                                 const std::vector<VelmoraBenchmarkHistoryEntry>& entries) {
    return with_history_lock(
        archive, [&](HistoryScanState& state) -> Result<VelmoraBenchmarkHistoryStatus> {
            const fs::path path = TRY(velmora_history_path(app));
            const HistoryView archive = TRY(read_history(path, state));
            VelmoraBenchmarkHistoryStatus status{archive.total(), 0, 0, archive.invalid()};
            std::unordered_set<std::string> batch;
            std::vector<const VelmoraBenchmarkHistoryEntry*> fresh;
            for (const auto& entry : entries) {
                TRY(validate_velmora_history_entry(entry));
                if (archive.taken(entry.id) || !batch.insert(entry.id).second) {
                    ++status.duplicates;
                    continue;
                }
                fresh.push_back(&entry);
            }
            if (fresh.empty())
                return status;
            // The new lines go after the read point: the next read takes them.
            TRY(append_entries(path, fresh));
            status.imported = fresh.size();
            status.total += fresh.size();
            return status;
        });
}

Result<VelmoraBenchmarkHistoryPage>
list_velmora_benchmark_history(const AppHandle& app, HistoryArchiveLock& archive,
                               std::optional<std::uint64_t> limit) {
    const std::size_t keep_at_most = effective_history_limit(limit);
    return with_history_lock(
        archive, [&](HistoryScanState& state) -> Result<VelmoraBenchmarkHistoryPage> {
            const fs::path path = TRY(velmora_history_path(app));
            const HistoryView archive = TRY(read_history(path, state));
            const auto& recent = archive.state.recent;
            const bool with_last = archive.last.valid;
            const std::size_t from_state =
                std::min(recent.size(), keep_at_most - (with_last ? 1 : 0));
            VelmoraBenchmarkHistoryPage page{archive.total(), archive.invalid(), {}};
            page.entries.reserve(from_state + (with_last ? 1 : 0));
            recent.copy_newest(from_state, page.entries);
            if (with_last)
                page.entries.push_back(archive.last.entry);
            return page;
        });
}

Result<VelmoraBenchmarkHistoryStatus> clear_velmora_benchmark_history(const AppHandle& app,
                                                                      HistoryArchiveLock& archive) {
    // The dialog is answered before the lock is taken: an import or a list
    // may run while the user reads it.
    const bool confirmed = TRY(confirm_in_native_dialog(
        app,
        ConfirmDialog{
            "Effacer les donnees locales ?",
            "Effacer definitivement l'archive de benchmarks sur ce PC ?",
            "Effacer definitivement",
            "Annuler",
        },
        {"Fenetre native Kelvanor indisponible.", "Dialogue systeme Kelvanor interrompu : "}));
    if (!confirmed)
        return fail("Suppression de l'historique annulee.");
    return with_history_lock(archive,
                             [&](HistoryScanState& state) -> Result<VelmoraBenchmarkHistoryStatus> {
                                 const fs::path path = TRY(velmora_history_path(app));
                                 state = HistoryScanState{};
                                 TRY(remove_velmora_history_file(path));
                                 return VelmoraBenchmarkHistoryStatus{};
                             });
}

} // namespace kelvanor
