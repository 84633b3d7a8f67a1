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

PoisoningLock<>& history_lock() {
    static PoisoningLock<> lock;
    return lock;
}

// Runs `fn` under the history lock; a lock broken by an earlier holder gives
// the archive's own text.
template <class F> auto with_history_lock(F&& fn) -> std::invoke_result_t<F, std::monostate&> {
    auto outcome = history_lock().with_lock(std::forward<F>(fn));
    if (!outcome)
        return fail("Verrou d'historique indisponible.");
    return std::move(*outcome);
}

std::string system_reason(int err) {
    return std::error_code(err, std::generic_category()).message();
}

// What one read of the file found. `ids` holds every id taken by a valid
// line, so a later line with the same id counts as invalid.
struct HistoryScan {
    std::uint64_t total = 0;
    std::uint64_t invalid = 0;
    std::unordered_set<std::string> ids;
};

using KeepEntry = std::function<void(VelmoraBenchmarkHistoryEntry&&)>;

void take_line(std::string_view line, HistoryScan& scan, const KeepEntry& keep) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // A line that is not UTF-8 is one bad line, not a reason to refuse every
    // later read of the archive.
    if (!is_valid_utf8(line)) {
        ++scan.invalid;
        return;
    }
    if (trim_white_space(line).empty())
        return;
    auto entry = parse_history_entry_line(line);
    if (!entry || !validate_velmora_history_entry(*entry) || scan.ids.contains(entry->id)) {
        ++scan.invalid;
        return;
    }
    scan.ids.insert(entry->id);
    ++scan.total;
    keep(std::move(*entry));
}

// Reads the file as a stream of lines. An absent file, or one whose metadata
// cannot be read, is an empty archive.
Result<HistoryScan> scan_history(const fs::path& path, const KeepEntry& keep) {
    HistoryScan scan;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return scan;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return fail("Impossible de lire l'historique: " + system_reason(errno));
    std::string line;
    bool overlong = false;
    std::array<char, kReadChunkBytes> chunk;
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail("Historique illisible: " + system_reason(errno));
        }
        if (got == 0)
            break;
        std::string_view rest(chunk.data(), static_cast<std::size_t>(got));
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::string_view piece = rest.substr(0, end);
            if (!overlong) {
                if (line.size() + piece.size() > kHistoryLineMaxBytes) {
                    overlong = true;
                    line.clear();
                } else {
                    line.append(piece);
                }
            }
            if (end == std::string_view::npos)
                break;
            if (overlong)
                ++scan.invalid;
            else
                take_line(line, scan, keep);
            line.clear();
            overlong = false;
            rest.remove_prefix(end + 1);
        }
    }
    // The last line may lack its line feed.
    if (overlong)
        ++scan.invalid;
    else if (!line.empty())
        take_line(line, scan, keep);
    return scan;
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
    return with_history_lock([&](std::monostate&) -> Result<VelmoraBenchmarkHistoryStatus> {
        const fs::path path = TRY(velmora_history_path(app));
        HistoryScan scan = TRY(scan_history(path, [](VelmoraBenchmarkHistoryEntry&&) {}));
        VelmoraBenchmarkHistoryStatus status{scan.total, 0, 0, scan.invalid};
        std::vector<const VelmoraBenchmarkHistoryEntry*> fresh;
        for (const auto& entry : entries) {
            TRY(validate_velmora_history_entry(entry));
            if (!scan.ids.insert(entry.id).second) {
                ++status.duplicates;
                continue;
            }
            fresh.push_back(&entry);
        }
        if (fresh.empty())
            return status;
        TRY(append_entries(path, fresh));
        status.imported = fresh.size();
        status.total += fresh.size();
        return status;
    });
}

Result<VelmoraBenchmarkHistoryPage>
list_velmora_benchmark_history(const AppHandle& app, std::optional<std::uint64_t> limit) {
    const std::size_t keep_at_most = effective_history_limit(limit);
    return with_history_lock([&](std::monostate&) -> Result<VelmoraBenchmarkHistoryPage> {
        const fs::path path = TRY(velmora_history_path(app));
        std::deque<VelmoraBenchmarkHistoryEntry> kept;
        const HistoryScan scan = TRY(scan_history(path, [&](VelmoraBenchmarkHistoryEntry&& entry) {
            if (kept.size() == keep_at_most)
                kept.pop_front();
            kept.push_back(std::move(entry));
        }));
        return VelmoraBenchmarkHistoryPage{
            scan.total,
            scan.invalid,
            {std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end())}};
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
    return with_history_lock([&](std::monostate&) -> Result<VelmoraBenchmarkHistoryStatus> {
        const fs::path path = TRY(velmora_history_path(app));
        TRY(remove_velmora_history_file(path));
        return VelmoraBenchmarkHistoryStatus{};
    });
}

} // namespace kelvanor
