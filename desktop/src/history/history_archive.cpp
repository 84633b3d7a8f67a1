#include "history/history_archive.hpp"

#include "core/console_text.hpp"
#include "core/plain_text.hpp"
#include "core/poisoning_lock.hpp"
#include "core/state_file.hpp"
#include "core/unique_fd.hpp"
#include "history/history_entry_check.hpp"

#include <array>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStatusSchema = "kelvanor.velmora_benchmark_history_status.v1";
constexpr std::string_view kPageSchema = "kelvanor.velmora_benchmark_history_page.v1";
constexpr std::size_t kReadChunkBytes = 64 * 1024;

// What the archive's lines held when it was last read, and where that
// reading stopped. The archive only grows between clears, so the next import
// or list reads just the lines appended since. A file that is no longer the
// one read (another file, shorter, or rewritten where it was read) is read
// whole again.
struct HistoryScanState {
    fs::path path;
    dev_t device = 0;
    ino_t inode = 0;
    // Just after the last line feed read; an unterminated last line is read
    // again each time, since a later append may still complete it.
    std::uint64_t read_to = 0;
    // The bytes just before `read_to`, compared on the next read.
    std::string seen_end;
    std::uint64_t total = 0;
    std::uint64_t invalid = 0;
    // Every id taken by a valid line: a later line with the same id is invalid.
    std::unordered_set<std::string> ids;
    // The newest valid entries in file order, as many as a list may return.
    std::deque<VelmoraBenchmarkHistoryEntry> recent;
};

// Bytes before the read point compared with the file before reading on: a
// line or more, so a rewrite in place shows in its ids.
constexpr std::size_t kSeenEndBytes = 4096;
constexpr std::size_t kRecentMax = 200;

PoisoningLock<HistoryScanState>& history_lock() {
    static PoisoningLock<HistoryScanState> lock;
    return lock;
}

// Runs `fn` under the history lock; a lock broken by an earlier holder gives
// the archive's own text.
template <class F> auto with_history_lock(F&& fn) -> std::invoke_result_t<F, HistoryScanState&> {
    auto outcome = history_lock().with_lock(std::forward<F>(fn));
    if (!outcome)
        return fail("Verrou d'historique indisponible.");
    return std::move(*outcome);
}

std::string system_reason(int err) {
    return std::error_code(err, std::generic_category()).message();
}

// What one line holds: nothing (blank), a fault, or an entry whose id is
// not taken yet.
enum class LineKind { blank, invalid, valid };
struct LineVerdict {
    LineKind kind = LineKind::blank;
    std::optional<VelmoraBenchmarkHistoryEntry> entry;
};

LineVerdict judge_line(std::string_view line, const std::unordered_set<std::string>& ids) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // A line that is not UTF-8 is one bad line, not a reason to refuse every
    // later read of the archive.
    if (!is_valid_utf8(line))
        return {LineKind::invalid, std::nullopt};
    if (trim_white_space(line).empty())
        return {};
    auto entry = parse_history_entry_line(line);
    if (!entry || !validate_history_entry_read(*entry, line.size()) || ids.contains(entry->id))
        return {LineKind::invalid, std::nullopt};
    return {LineKind::valid, std::move(*entry)};
}

void take_line(std::string_view line, HistoryScanState& state) {
    LineVerdict verdict = judge_line(line, state.ids);
    if (verdict.kind == LineKind::invalid) {
        ++state.invalid;
    } else if (verdict.kind == LineKind::valid) {
        state.ids.insert(verdict.entry->id);
        ++state.total;
        if (state.recent.size() == kRecentMax)
            state.recent.pop_front();
        state.recent.push_back(std::move(*verdict.entry));
    }
}

// The archive as the caller sees it: the state's lines, plus the last line
// when it has no line feed yet (not kept in the state).
struct HistoryView {
    const HistoryScanState& state;
    LineVerdict last;
    std::uint64_t total() const { return state.total + (last.kind == LineKind::valid ? 1 : 0); }
    std::uint64_t invalid() const {
        return state.invalid + (last.kind == LineKind::invalid ? 1 : 0);
    }
    bool taken(const std::string& id) const {
        return state.ids.contains(id) || (last.entry && last.entry->id == id);
    }
};

// The `size` bytes at `offset`, fewer when the file ends before.
Result<std::string> bytes_at(int fd, std::uint64_t offset, std::size_t size) {
    std::string found(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n =
            ::pread(fd, found.data() + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail("Historique illisible: " + system_reason(errno));
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    found.resize(got);
    return found;
}

// Reads what the file holds past the state's read point into the state, and
// judges the unterminated last line. An absent file, or one whose metadata
// cannot be read, is an empty archive.
Result<HistoryView> read_history(const fs::path& path, HistoryScanState& state) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        state = HistoryScanState{};
        return HistoryView{state, {}};
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return fail("Impossible de lire l'historique: " + system_reason(errno));
    if (::fstat(fd.get(), &info) != 0)
        return fail("Historique illisible: " + system_reason(errno));
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const bool same_file = state.path == path && state.device == info.st_dev &&
                           state.inode == info.st_ino && size >= state.read_to &&
                           TRY(bytes_at(fd.get(), state.read_to - state.seen_end.size(),
                                        state.seen_end.size())) == state.seen_end;
    if (!same_file) {
        state = HistoryScanState{};
        state.path = path;
        state.device = info.st_dev;
        state.inode = info.st_ino;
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
        const ssize_t got =
            ::pread(fd.get(), chunk.data(), chunk.size(), static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail("Historique illisible: " + system_reason(errno));
        }
        if (got == 0)
            break;
        std::string_view rest(chunk.data(), static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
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
    LineVerdict last;
    if (overlong)
        last.kind = LineKind::invalid;
    else if (!line.empty())
        last = judge_line(line, state.ids);

    const auto keep =
        static_cast<std::size_t>(std::min<std::uint64_t>(state.read_to, kSeenEndBytes));
    state.seen_end = TRY(bytes_at(fd.get(), state.read_to - keep, keep));
    guard.done = true;
    return HistoryView{state, std::move(last)};
}

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return fail("Impossible d'ecrire l'historique: " + system_reason(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return {};
}

// True when the file holds bytes and the last one is not a line feed: a line
// torn by an earlier crash, which the next line must not be glued to.
Result<bool> ends_without_line_feed(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail("Impossible d'ecrire l'historique: " + system_reason(errno));
    if (info.st_size == 0)
        return false;
    char last = '\n';
    if (::pread(fd, &last, 1, info.st_size - 1) != 1)
        return fail("Impossible d'ecrire l'historique: " + system_reason(errno));
    return last != '\n';
}

Result<void> append_entries(const fs::path& path,
                            const std::vector<const VelmoraBenchmarkHistoryEntry*>& entries) {
    if (auto made = ensure_private_dir(path.parent_path()); !made)
        return fail("Dossier d'historique indisponible: " + made.error().message());
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd)
        return fail("Impossible d'ouvrir l'historique: " + system_reason(errno));
    std::string bytes;
    if (TRY(ends_without_line_feed(fd.get())))
        bytes += '\n';
    for (const auto* entry : entries) {
        write_history_entry_json(*entry, bytes);
        bytes += '\n';
    }
    TRY(write_all(fd.get(), bytes));
    if (::fsync(fd.get()) != 0)
        return fail("Impossible de finaliser l'historique: " + system_reason(errno));
    if (auto closed = fd.close(); !closed)
        return fail("Impossible de finaliser l'historique: " + closed.error().message());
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
    if (auto made = ensure_private_dir(app.data_dir); !made)
        return fail("Impossible de creer le dossier d'historique: " + made.error().message());
    return app.data_dir / std::string(kHistoryFileName);
}

Result<void> remove_velmora_history_file(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return {};
    if (::unlink(path.c_str()) != 0)
        return fail("Impossible de vider l'historique: " + system_reason(errno));
    return {};
}

std::size_t effective_history_limit(std::optional<std::uint64_t> limit) {
    if (!limit)
        return 80;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(*limit, 1, 200));
}

Result<VelmoraBenchmarkHistoryStatus>
import_velmora_benchmark_history(const AppHandle& app,
                                 const std::vector<VelmoraBenchmarkHistoryEntry>& entries) {
    return with_history_lock([&](HistoryScanState& state) -> Result<VelmoraBenchmarkHistoryStatus> {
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
list_velmora_benchmark_history(const AppHandle& app, std::optional<std::uint64_t> limit) {
    const std::size_t keep_at_most = effective_history_limit(limit);
    return with_history_lock([&](HistoryScanState& state) -> Result<VelmoraBenchmarkHistoryPage> {
        const fs::path path = TRY(velmora_history_path(app));
        const HistoryView archive = TRY(read_history(path, state));
        const auto& recent = archive.state.recent;
        const bool with_last = archive.last.kind == LineKind::valid;
        const std::size_t from_state = std::min(recent.size(), keep_at_most - (with_last ? 1 : 0));
        VelmoraBenchmarkHistoryPage page{archive.total(), archive.invalid(), {}};
        page.entries.reserve(from_state + (with_last ? 1 : 0));
        page.entries.insert(page.entries.end(),
                            recent.end() - static_cast<std::ptrdiff_t>(from_state), recent.end());
        if (with_last)
            page.entries.push_back(*archive.last.entry);
        return page;
    });
}

Result<VelmoraBenchmarkHistoryStatus> clear_velmora_benchmark_history(const AppHandle& app) {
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
    return with_history_lock([&](HistoryScanState& state) -> Result<VelmoraBenchmarkHistoryStatus> {
        const fs::path path = TRY(velmora_history_path(app));
        state = HistoryScanState{};
        TRY(remove_velmora_history_file(path));
        return VelmoraBenchmarkHistoryStatus{};
    });
}

} // namespace kelvanor
