/*
 * Keeps a history of diagnoses in one JSON file that is read whole, changed in memory and written
 * back whole. Saving, deleting and clearing run inside with_snapshots_lock; list_local_snapshots
 * and write_local_snapshots take no lock themselves, so a caller that combines them must hold it.
 * Failures travel up as Result values with French text, and a failed read ends the operation
 * before anything is written.
 */
#include "account/local_snapshots.hpp"

#include "core/console_text.hpp"
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/limits.hpp"
#include "core/plain_text.hpp"
#include "platform/state_file.hpp"

namespace kelvanor {

namespace {

// Shared by the parse, array and record failures; a failed read or bad UTF-8 gets another prefix.
constexpr std::string_view kCorrupt = "Historique local corrompu: ";

// ordered_json keeps insertion order, so the order of these assignments is the member order both
// in the file and in the serialized texts.
ordered_json to_ordered(const LocalSnapshot& snapshot) {
    ordered_json value;
    value["id"] = snapshot.id;
    value["saved_at_ms"] = snapshot.saved_at_ms;
    value["scan"] = machine_scan_to_ordered(snapshot.scan);
    // Generic values keep the sorted member order they were stored in.
    value["compatibility"] = ordered_json(snapshot.compatibility);
    value["benchmark"] = ordered_json(snapshot.benchmark);
    return value;
}

ordered_json to_ordered(const std::vector<LocalSnapshot>& snapshots) {
    ordered_json list = ordered_json::array();
    for (const auto& snapshot : snapshots)
        list.push_back(to_ordered(snapshot));
    return list;
}

// Takes the verdict and the benchmark out of `value` rather than copying
// them: a full file holds megabytes of them.
Result<LocalSnapshot> snapshot_from_value(json& value, std::size_t index) {
    // The index counts from zero: a fault in the first record is reported as "enregistrement 0: ".
    const std::string where = "enregistrement " + std::to_string(index) + ": ";
    if (!value.is_object())
        return fail(where + "objet attendu");
    // Returns a mutable pointer so the large members can be moved out below. Null means the key is
    // absent; a stored JSON null gives a pointer to a null value.
    const auto member = [&](std::string_view key) -> json* {
        auto found = value.find(key);
        return found == value.end() ? nullptr : &*found;
    };
    const json* id = member("id");
    const json* saved = member("saved_at_ms");
    const json* scan = member("scan");
    if (!id || !id->is_string())
        return fail(where + "champ `id` manquant ou invalide");
    // Only a non-negative integer passes: 5 is accepted, -1 and 5.0 are refused.
    if (!saved || !saved->is_number_unsigned())
        return fail(where + "champ `saved_at_ms` manquant ou invalide");
    if (!scan)
        return fail(where + "champ `scan` manquant");
    auto decoded = MachineScan::from_value(*scan);
    if (!decoded)
        return fail(where + decoded.error());
    // Both generic members start as JSON null, so a record without them reads the same as one that
    // stores null.
    LocalSnapshot snapshot{id->get<std::string>(), saved->get<std::uint64_t>(), std::move(*decoded),
                           nullptr, nullptr};
    if (json* compatibility = member("compatibility"))
        snapshot.compatibility = std::move(*compatibility);
    if (json* benchmark = member("benchmark"))
        snapshot.benchmark = std::move(*benchmark);
    return snapshot;
}

// Holds the file's advisory lock around one read, change and write, so two
// running copies of the program saving at once never lose each other's
// snapshots.
template <class Change>
auto with_snapshots_lock(const std::filesystem::path& data_dir, Change change)
    -> decltype(change()) {
    // The folder comes first because the path given to the lock lies inside it, and on a first run
    // it may not exist yet.
    TRY_SAYING("Impossible de creer le dossier app data: ", ensure_private_dir(data_dir));
    auto lock = StateFileLock::acquire(local_snapshots_path(data_dir));
    if (!lock)
        return fail("Impossible de verrouiller l'historique local: " + lock.error().message());
    // `lock` is a local, so it lives until change() has finished, including its write and its
    // failure returns.
    return change();
}

} // namespace

std::filesystem::path local_snapshots_path(const std::filesystem::path& data_dir) {
    return data_dir / "snapshots.json";
}

Result<std::vector<LocalSnapshot>> list_local_snapshots(const std::filesystem::path& data_dir) {
    // Two layers to test: the Result fails when reading fails, and the optional inside it is empty
    // when there is no file.
    auto text = read_state_file(local_snapshots_path(data_dir), limits::kStateFileBytes);
    if (!text)
        return fail("Impossible de lire l'historique local: " + text.error().message());
    if (!*text)
        return std::vector<LocalSnapshot>{};
    if (!is_valid_utf8(**text))
        return fail("Impossible de lire l'historique local: texte non UTF-8");
    json parsed = TRY(parse_json_saying(kCorrupt, **text));
    if (!parsed.is_array())
        return fail(std::string(kCorrupt) + "tableau attendu");
    std::vector<LocalSnapshot> snapshots;
    // One bad record fails the whole list. Skipping it instead would make the next save write the
    // file back without it.
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        auto snapshot = snapshot_from_value(parsed[i], i);
        if (!snapshot)
            return fail(std::string(kCorrupt) + snapshot.error());
        snapshots.push_back(std::move(*snapshot));
    }
    return snapshots;
}

Result<void> write_local_snapshots(const std::filesystem::path& data_dir,
                                   const std::vector<LocalSnapshot>& snapshots) {
    // Repeated here because this function can also be called without the lock helper, which
    // prepares the folder too.
    TRY_SAYING("Impossible de creer le dossier app data: ", ensure_private_dir(data_dir));
    std::string text;
    // The whole text is built in memory before the file is touched.
    write_declared_json_pretty(to_ordered(snapshots), text, 0, "  ");
    TRY_SAYING("Impossible d'ecrire l'historique local: ",
               safe_write_file(local_snapshots_path(data_dir), text));
    return {};
}

Result<LocalSnapshot> save_local_snapshot(const std::filesystem::path& data_dir, MachineScan scan,
                                          json compatibility, json benchmark,
                                          const std::function<std::uint64_t()>& clock) {
    return with_snapshots_lock(data_dir, [&]() -> Result<LocalSnapshot> {
        auto snapshots = TRY(list_local_snapshots(data_dir));
        // Braces evaluate left to right, which fixes the order of the two clock calls: a clock
        // answering 100 then 101 gives id "snapshot-100" and saved_at_ms 101.
        LocalSnapshot snapshot{"snapshot-" + std::to_string(clock()), clock(), std::move(scan),
                               std::move(compatibility), std::move(benchmark)};
        // Inserted as a copy, since the record itself is returned after the write.
        snapshots.insert(snapshots.begin(), snapshot);
        // The size test matters: resize on a shorter list would pad it with empty records. With 26
        // records it cuts the last one, the oldest.
        if (snapshots.size() > kMaxLocalSnapshots)
            snapshots.resize(kMaxLocalSnapshots);
        TRY(write_local_snapshots(data_dir, snapshots));
        return snapshot;
    });
}

Result<std::vector<LocalSnapshot>> delete_local_snapshot(const std::filesystem::path& data_dir,
                                                         std::string_view snapshot_id) {
    // Checked before the lock is taken, so a blank id fails without creating the folder.
    const std::string_view id = trim_white_space(snapshot_id);
    if (id.empty())
        return fail("Identifiant snapshot requis.");
    return with_snapshots_lock(data_dir, [&]() -> Result<std::vector<LocalSnapshot>> {
        auto snapshots = TRY(list_local_snapshots(data_dir));
        const auto removed = std::erase_if(snapshots, [&](const auto& s) { return s.id == id; });
        // Returning before the write leaves the file untouched. An absent file lists as empty, so
        // it ends here too and none is created.
        if (removed == 0)
            return fail("Snapshot local introuvable.");
        TRY(write_local_snapshots(data_dir, snapshots));
        return snapshots;
    });
}

Result<std::vector<LocalSnapshot>> clear_local_snapshots(const std::filesystem::path& data_dir) {
    return with_snapshots_lock(data_dir, [&]() -> Result<std::vector<LocalSnapshot>> {
        TRY(write_local_snapshots(data_dir, {}));
        return std::vector<LocalSnapshot>{};
    });
}

std::string serialize_local_snapshot(const LocalSnapshot& snapshot) {
    return declared_json_text(to_ordered(snapshot));
}

std::string serialize_local_snapshots(const std::vector<LocalSnapshot>& snapshots) {
    return declared_json_text(to_ordered(snapshots));
}

} // namespace kelvanor
