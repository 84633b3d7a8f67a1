/*
 * Keeps the last document of each known step in one JSON file and hands the documents back at
 * load. Load and save both go through read_file, which tells an absent file from an unreadable
 * one, and both judge a value with check_kept_record. A save checks the value, makes the folder,
 * takes the file lock, reads the whole file, changes one record and writes everything back. That
 * order matters: a refused value never reaches the disk, and the lock spans the read and the write
 * so that two saves cannot lose each other's record.
 */
#include "journey/kept_journey.hpp"

#include "core/console_text.hpp"
#include "machine/machine_scan.hpp"
#include "platform/state_file.hpp"

#include <array>

namespace kelvanor {

namespace {

constexpr std::size_t KiB = 1024;

enum class Shape {
    document,     // any JSON object
    machine_scan, // an object the scan's own reader accepts
    planka_board, // the address and the board id, nothing else
};

// One row per step. A new step needs only a row in the table below, since the lookup, the checks
// and the refusal texts all read from it.
struct KeptName {
    std::string_view name;
    std::string_view not_kept; // the start of every refusal the user reads
    // Compared with the compact dump, the bound itself being allowed. The rows add up to 512 + 256
    // + 4 + 5 x 1024 = 5892 KiB against 8192 for the file, and a new or larger row has to keep
    // that sum under the file's bound.
    std::size_t max_bytes;
    Shape shape;
};

// Each bound is a few times the largest document the step makes; together
// they stay under the file's bound.
constexpr std::array kKeptNames{
    KeptName{"scan", "Le dernier scan n'est pas gardé", 512 * KiB, Shape::machine_scan},
    KeptName{"compatibility", "Le diagnostic Kelvanor n'est pas gardé", 1024 * KiB,
             Shape::document},
    KeptName{"image_benchmark", "Le benchmark IA Image n'est pas gardé", 256 * KiB,
             Shape::document},
    KeptName{"planka_board", "L'adresse Planka n'est pas gardée", 4 * KiB, Shape::planka_board},
    KeptName{"board_observer", "L'observation du tableau Planka n'est pas gardée", 1024 * KiB,
             Shape::document},
    KeptName{"workstack_composer", "Le plan compilé n'est pas gardé", 1024 * KiB, Shape::document},
    KeptName{"capability_router", "Le routage des capacités n'est pas gardé", 1024 * KiB,
             Shape::document},
    KeptName{"tolvenar_experiment", "L'expérience Tolvenar n'est pas gardée", 1024 * KiB,
             Shape::document},
};

// The pointer aims into the constexpr table, so it stays valid for the whole run. Names match
// exactly, case included, and null means the name is unknown.
const KeptName* find_name(std::string_view name) {
    for (const auto& row : kKeptNames)
        if (row.name == name)
            return &row;
    return nullptr;
}

// Rounds down to whole KiB: 262144 gives "256 Kio". The bounds passed here are exact multiples, so
// the messages lose nothing.
std::string kib(std::size_t bytes) {
    return std::to_string(bytes / KiB) + " Kio";
}

// The compact size of a value; a value that cannot be written counts as too
// large, so it is never kept.
std::size_t written_size(const json& value) {
    // dump throws when a string inside the value is not valid UTF-8.
    try {
        return value.dump().size();
    } catch (const json::exception&) {
        // The largest size_t is above the bound of every row, so check_row refuses the value
        // through its ordinary size test.
        return static_cast<std::size_t>(-1);
    }
}

constexpr std::size_t kPlankaAddressBytes = 2048;
constexpr std::size_t kPlankaBoardIdBytes = 256;

// A missing field is accepted, so {"board_id": "42"} alone passes. A field beyond the two is
// refused instead of dropped, and the caller learns that nothing was kept.
Result<void> check_planka_board(const KeptName& row, const json& value) {
    const std::string refused = std::string(row.not_kept) + " : ";
    for (const auto& [key, member] : value.items()) {
        if (key != "base_url" && key != "board_id")
            return fail(refused +
                        "seuls l'adresse et l'identifiant du tableau sont gardés, jamais le "
                        "jeton ni un autre champ.");
        if (!member.is_string())
            return fail(refused + "l'adresse et l'identifiant du tableau sont des textes.");
    }
    // The loop above has proved that each member is text, so get cannot throw here. An absent
    // field counts as zero bytes.
    const auto text = [&](const char* key) {
        const auto found = value.find(key);
        return found == value.end() ? std::string() : found->get<std::string>();
    };
    // Sizes are bytes, not characters: an address of 2048 bytes passes and one of 2049 is refused.
    if (text("base_url").size() > kPlankaAddressBytes ||
        text("board_id").size() > kPlankaBoardIdBytes)
        return fail(refused + "l'adresse dépasse " + std::to_string(kPlankaAddressBytes) +
                    " octets ou l'identifiant " + std::to_string(kPlankaBoardIdBytes) + " octets.");
    return {};
}

// The size is tested before the shape, so the scan reader is not run on a value past its bound.
Result<void> check_row(const KeptName& row, const json& value) {
    if (!value.is_object())
        return fail(std::string(row.not_kept) + " : document JSON attendu.");
    if (written_size(value) > row.max_bytes)
        return fail(std::string(row.not_kept) + " : il dépasse " + kib(row.max_bytes) + ".");
    switch (row.shape) {
    case Shape::document:
        return {};
    case Shape::machine_scan: {
        // Parsed only to learn whether the reader accepts it. The result is dropped and the
        // original value is what gets kept, so extra fields the reader tolerates survive.
        auto scan = MachineScan::from_value(value);
        if (!scan)
            return fail(std::string(row.not_kept) + " : scan illisible. Détail : " + scan.error());
        return {};
    }
    case Shape::planka_board:
        return check_planka_board(row, value);
    }
    return {};
}

std::string unreadable(std::string_view reason) {
    return "Parcours gardé illisible : " + std::string(reason) +
           " Le fichier est laissé tel quel, rien n'en est effacé ; relance le scan et les "
           "étapes voulues, ou retire kept-journey.json du dossier de données pour repartir.";
}

// The file as it stands: null when absent; an error when it cannot be read
// or is not a kept journey (the file is then never written over).
Result<json> read_file(const std::filesystem::path& data_dir) {
    auto text = read_state_file(kept_journey_path(data_dir), kKeptJourneyFileBytes);
    if (!text) {
        if (text.error() == std::errc::file_too_large)
            return fail(unreadable("il dépasse " + kib(kKeptJourneyFileBytes) + "."));
        return fail(unreadable("lecture impossible (" + text.error().message() + ")."));
    }
    if (!*text)
        return json(nullptr);
    // Tested before parsing, so bad bytes get their own message and not a JSON one.
    if (!is_valid_utf8(**text))
        return fail(unreadable("texte non UTF-8."));
    auto parsed = parse_json_strict(**text);
    if (!parsed)
        return fail(unreadable("JSON invalide. Détail : " + parsed.error() + "."));
    // find on a value that is not an object returns end(), so both iterators may be taken ahead of
    // the is_object test.
    const auto schema = parsed->find("schema");
    const auto records = parsed->find("records");
    if (!parsed->is_object() || schema == parsed->end() || *schema != kKeptJourneySchema ||
        records == parsed->end() || !records->is_object())
        return fail(unreadable("ce n'est pas un parcours gardé de cette version."));
    return std::move(*parsed);
}

// The name must already be known, because the result of find_name is dereferenced untested.
// load_kept_journey skips unknown names before calling.
Result<void> check_stored(std::string_view name, const json& stored) {
    // A time read as -1 or 1.5 is not an unsigned integer, so such a record is refused as
    // incomplete, while 0 passes.
    const auto saved = stored.is_object() ? stored.find("saved_at_ms") : stored.end();
    const auto value = stored.is_object() ? stored.find("value") : stored.end();
    if (!stored.is_object() || saved == stored.end() || !saved->is_number_unsigned() ||
        value == stored.end())
        return fail(std::string(find_name(name)->not_kept) + " : enregistrement incomplet.");
    return check_kept_record(name, *value);
}

} // namespace

std::filesystem::path kept_journey_path(const std::filesystem::path& data_dir) {
    return data_dir / "kept-journey.json";
}

Result<void> check_kept_record(std::string_view name, const json& value) {
    const KeptName* row = find_name(name);
    if (!row)
        return fail("Étape du parcours inconnue : rien n'est gardé.");
    return check_row(*row, value);
}

Result<json> load_kept_journey(const std::filesystem::path& data_dir) {
    json file = TRY(read_file(data_dir));
    json records = json::object();
    json refused = json::object();
    if (file.is_object()) {
        // One bad record costs only itself. Moving out of stored is allowed because file is a
        // local copy that load never writes back.
        for (auto& [name, stored] : file["records"].items()) {
            // A name this version does not know stays in the file untouched.
            if (!find_name(name))
                continue;
            if (auto checked = check_stored(name, stored); !checked)
                refused[name] = checked.error();
            else
                records[name] = std::move(stored);
        }
    }
    return json{{"schema", kKeptJourneySchema}, {"records", records}, {"refused", refused}};
}

Result<json> keep_journey_record(const std::filesystem::path& data_dir, std::string_view name,
                                 const json& value, std::uint64_t now_ms) {
    // A null value would fail the object test, so it skips the value check, but its name must
    // still be in the table.
    if (!value.is_null())
        TRY(check_kept_record(name, value));
    else if (!find_name(name))
        return fail("Étape du parcours inconnue : rien n'est gardé.");
    // The lock is taken on a path inside this folder, so the folder has to exist first.
    TRY_SAYING("Impossible de creer le dossier app data: ", ensure_private_dir(data_dir));
    auto lock = StateFileLock::acquire(kept_journey_path(data_dir));
    if (!lock)
        return fail("Parcours non gardé : verrou indisponible (" + lock.error().message() + ").");
    // Read only once the lock is held. An unreadable file ends the save here, before anything is
    // written.
    json file = TRY(read_file(data_dir));
    if (file.is_null())
        file = json{{"schema", kKeptJourneySchema}, {"records", json::object()}};
    // A reference into file, so the change below lands in the document that is dumped afterwards.
    json& records = file["records"];
    const std::string key(name);
    // Forgetting a name that has no record removes nothing and still answers forgotten.
    if (value.is_null())
        records.erase(key);
    else
        records[key] = json{{"saved_at_ms", now_ms}, {"value", value}};
    std::string text;
    try {
        text = file.dump();
    } catch (const json::exception&) {
        return fail("Parcours non gardé : document impossible à écrire.");
    }
    // The same bound as in read_file, so a file written here can be read again. Records under
    // unknown names have no bound of their own, which is how the total can pass the limit although
    // the known rows fit.
    if (text.size() > kKeptJourneyFileBytes)
        return fail("Parcours non gardé : le fichier dépasserait " + kib(kKeptJourneyFileBytes) +
                    ". Rien n'a été changé.");
    if (auto written = safe_write_file(kept_journey_path(data_dir), text); !written)
        return fail("Parcours non gardé : écriture impossible (" + written.error().message() +
                    ").");
    if (value.is_null())
        return json{{"name", key}, {"forgotten", true}};
    return json{{"name", key}, {"saved_at_ms", now_ms}};
}

} // namespace kelvanor
