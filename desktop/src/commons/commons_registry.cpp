/*
 * Keeps the local registry of exports and revocations as one sealed JSON file. A load takes the
 * file lock, reads and validates the text or makes a new registry, and replaces an expired
 * pseudonym; a registry changed that way is written before it is answered. A write makes room,
 * stamps the time, seals, validates and only then touches the registry file. The functions that
 * take a path acquire no lock here, so a caller sharing the file must hold the one from
 * open_commons_registry from its read to its last write.
 */
#include "commons/commons_registry.hpp"

#include "commons/commons_contribution_record.hpp"
#include "commons/commons_documents.hpp"
#include "commons/commons_export_entry_record.hpp"
#include "commons/commons_receipt.hpp"
#include "commons/commons_registry_record.hpp"
#include "commons/commons_revocation.hpp"
#include "commons/commons_server_receipts.hpp"
#include "commons/commons_state.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"
#include "platform/file_io.hpp"

#include <string>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRegistrySchema = "kelvanor.benchmark_commons.local_registry.v1";
constexpr std::string_view kRegistryFileName = "registry-v1.json";
constexpr std::string_view kRegistryFullText =
    "Registre Benchmark Commons plein: retire d'abord un ancien export.";

Result<json> new_registry(std::uint64_t now_ms) {
    json registry = {
        {"schema", kRegistrySchema},
        {"contract_version", kCommonsContractVersion},
        {"pseudonym", new_commons_pseudonym(now_ms)},
        {"exports", json::array()},
        {"revocations", json::array()},
        {"updated_at_ms", now_ms},
    };
    TRY(seal_commons_document(registry));
    return registry;
}

// Dereferences the dates and both lists untested, so it may run only after
// validate_commons_registry has found them present. The issue time must lie strictly before the
// expiry, while both lists may be exactly at their cap.
bool registry_rules_hold(const CommonsRegistryRecord& registry) {
    const auto& value = registry.pseudonym;
    return registry.contract_version == kCommonsContractVersion && value &&
           is_commons_pseudonym(*value) && registry.rotation_days == 30u &&
           *registry.pseudonym_issued_at_ms < *registry.pseudonym_expires_at_ms &&
           registry.exports->size() <= kCommonsRegistryMaxExports &&
           registry.revocations->size() <= kCommonsRegistryMaxRevocations;
}

// A member set to null counts as missing, so an entry may spell out revoked_at_ms as null and
// still be active.
bool present(const json& entry, std::string_view key) {
    const json* value = find_json_member(entry, key);
    return value && !value->is_null();
}

// The entry's time is a commons time, the receipt's own.
bool same_time(const json& entry_time, std::optional<std::uint64_t> receipt_time) {
    const std::optional<std::uint64_t> time = json_whole_count(&entry_time);
    return time && time == receipt_time;
}

// Three states pass: no server receipt, a submission alone, or a submission with its revocation. A
// time without its receipt is refused, and so is a revocation without a submission. Each receipt
// must also match the entry's identity and carry the time the entry states.
Result<void> check_server_state(const CommonsExportEntryRecord& entry,
                                const CommonsEntryIdentity& identity) {
    const json* submission = entry.server_submission_receipt;
    const json* revocation = entry.server_revocation_receipt;
    if (!submission) {
        if (revocation || !entry.server_submitted_at_ms.is_null() ||
            !entry.server_revoked_at_ms.is_null())
            return fail("Etat serveur Benchmark Commons incomplet.");
        return {};
    }
    const CommonsServerReceiptRecord accepted =
        read_commons_server_receipt(*submission, CommonsServerReceiptKind::submission);
    TRY(check_commons_server_receipt(accepted, identity));
    if (!same_time(entry.server_submitted_at_ms, accepted.at_ms))
        return fail("Date de soumission serveur incoherente.");
    if (!revocation) {
        if (!entry.server_revoked_at_ms.is_null())
            return fail("Revocation serveur sans recu.");
        return {};
    }
    const CommonsServerReceiptRecord revoked =
        read_commons_server_receipt(*revocation, CommonsServerReceiptKind::revocation);
    TRY(check_commons_server_revocation(revoked, identity));
    if (!same_time(entry.server_revoked_at_ms, revoked.at_ms))
        return fail("Date de revocation serveur incoherente.");
    return {};
}

// The oldest entry that may go to make room: revoked here, never sent to
// the maker's service. An active export or a server receipt is never dropped.
std::optional<std::size_t> oldest_droppable_export(const json& exports) {
    for (std::size_t i = 0; i < exports.size(); ++i) {
        const json& entry = exports[i];
        if (present(entry, "revoked_at_ms") && !present(entry, "server_submission_receipt") &&
            !present(entry, "server_revocation_receipt"))
            return i;
    }
    return std::nullopt;
}

// The member when it is an array, else nullptr.
json* array_member(json& registry, std::string_view key) {
    if (!registry.is_object())
        return nullptr;
    const auto it = registry.find(key);
    return it != registry.end() && it->is_array() ? &*it : nullptr;
}

// Brings both lists down to their caps. Revocations lose their front entries without condition:
// two entries over the cap, and the first two go. Exports go one at a time and only if droppable,
// so a registry over its cap with nothing but active or submitted exports is refused.
Result<void> make_room(json& registry) {
    if (json* revocations = array_member(registry, "revocations");
        revocations && revocations->size() > kCommonsRegistryMaxRevocations)
        revocations->erase(revocations->begin(),
                           revocations->end() -
                               static_cast<std::ptrdiff_t>(kCommonsRegistryMaxRevocations));
    json* exports = array_member(registry, "exports");
    while (exports && exports->size() > kCommonsRegistryMaxExports) {
        const auto oldest = oldest_droppable_export(*exports);
        if (!oldest)
            return fail(std::string(kRegistryFullText));
        exports->erase(*oldest);
    }
    return {};
}

Result<std::string> registry_text(const json& registry) {
    try {
        // The strict handler throws on text that is not valid UTF-8, and the exception becomes an
        // error here instead of altered text reaching the file.
        return registry.dump(2, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception&) {
        return fail("Serialisation du registre Benchmark Commons impossible.");
    }
}

std::string write_error_text(const StateWriteError& error) {
    switch (error.step) {
    case StateWriteStep::temporary:
        return "Ecriture temporaire Benchmark Commons impossible.";
    case StateWriteStep::old_backup:
        return "Ancienne sauvegarde Benchmark Commons impossible a retirer.";
    case StateWriteStep::backup:
        return "Sauvegarde du registre Benchmark Commons impossible: " + error.code.message();
    case StateWriteStep::replace:
        break;
    }
    return "Finalisation du registre Benchmark Commons impossible: " + error.code.message();
}

std::string read_error_text(const StateReadError& error) {
    const bool too_large = error.code == std::errc::file_too_large;
    switch (error.step) {
    case StateReadStep::main:
        return too_large ? "Registre Benchmark Commons trop volumineux."
                         : "Lecture du registre Benchmark Commons impossible.";
    case StateReadStep::backup:
        if (!error.refusal.empty())
            return error.refusal;
        return too_large ? "Sauvegarde Benchmark Commons trop volumineuse."
                         : "Lecture de la sauvegarde Benchmark Commons impossible.";
    case StateReadStep::restore:
        break;
    }
    return "Restauration du registre Benchmark Commons impossible.";
}

// Only a parse failure takes the caller's text, which tells the main file from the backup; a
// registry that parses but breaks a rule answers with the validation's own text.
Result<json> parse_registry(std::string_view text, std::string_view unreadable) {
    auto parsed = parse_json_strict(text);
    if (!parsed)
        return fail(std::string(unreadable));
    TRY(validate_commons_registry(*parsed));
    return std::move(*parsed);
}

} // namespace

Result<fs::path> benchmark_commons_folder(const AppHandle& app) {
    if (app.data_dir.empty())
        return fail("Dossier Kelvanor indisponible.");
    // Never through a link planted in place of the folder: the registry and
    // its lock would be made wherever it points.
    auto folder = make_folders_under(app.data_dir, "benchmark-commons");
    if (!folder)
        return fail("Creation du dossier Benchmark Commons impossible.");
    return std::move(*folder);
}

Result<CommonsRegistryFile> open_commons_registry(const AppHandle& app) {
    fs::path path = TRY(benchmark_commons_folder(app)) / std::string(kRegistryFileName);
    // The lock is handed to the caller together with the path, to be kept until its last write.
    auto lock = StateFileLock::acquire(path);
    if (!lock)
        return fail("Verrouillage du registre Benchmark Commons impossible: " +
                    lock.error().message());
    return CommonsRegistryFile{std::move(path), std::move(*lock)};
}

// The random part must come out as the 24 hex digits that is_commons_pseudonym asks for. The 30
// for rotation_days is the value registry_rules_hold demands; changing one without the other makes
// new registries fail validation.
json new_commons_pseudonym(std::uint64_t now_ms) {
    return {
        {"value", "anon-" + commons_random_hex(12)},
        {"issued_at_ms", now_ms},
        {"expires_at_ms", later_ms(now_ms, kPseudonymLifetimeMs)},
        {"rotation_days", 30},
    };
}

bool is_commons_pseudonym(std::string_view text) {
    return is_prefixed_hex(text, "anon-", 24);
}

// Presence is tested member by member before the rules, which dereference what was found. The
// entries come last, once the lists are known to be within their caps. The first failure ends the
// check.
Result<void> validate_commons_registry(const json& registry) {
    TRY(check_commons_schema_and_integrity(registry, kRegistrySchema, "du registre local"));
    const CommonsRegistryRecord read = read_commons_registry_record(registry);
    if (!read.pseudonym_present)
        return fail("Pseudonyme Benchmark Commons absent.");
    if (!read.pseudonym_issued_at_ms)
        return fail("Date du pseudonyme Benchmark Commons absente.");
    if (!read.pseudonym_expires_at_ms)
        return fail("Expiration du pseudonyme Benchmark Commons absente.");
    if (!read.exports)
        return fail("Exports Benchmark Commons invalides.");
    if (!read.revocations)
        return fail("Revocations Benchmark Commons invalides.");
    if (!registry_rules_hold(read))
        return fail("Registre Benchmark Commons invalide.");
    for (const json& entry : *read.exports)
        TRY(validate_commons_export_entry(entry));
    for (const json& revocation : *read.revocations)
        TRY(validate_commons_revocation(revocation));
    return {};
}

// Checks one export entry from its own fields outwards: ids and file metadata, the contribution it
// holds, the export receipt, the server receipts, then the revocation. Each later part is compared
// with fields already checked, so a part belonging to another contribution is refused.
Result<void> validate_commons_export_entry(const json& entry_json) {
    const CommonsExportEntryRecord entry = read_commons_export_entry(entry_json);
    const auto& id = entry.contribution_id;
    if (!id || !is_prefixed_hex(*id, "bc-", 24))
        return fail("Identifiant d'export Benchmark Commons invalide.");
    if (!is_hex64_text(entry.observation_sha256))
        return fail("Empreinte d'observation exportee invalide.");
    if (!is_hex64_text(entry.document_sha256))
        return fail("Empreinte de contribution exportee invalide.");
    const std::string& observation = *entry.observation_sha256;
    const std::string& document_digest = *entry.document_sha256;
    const auto& destination = entry.destination;
    if (!destination)
        return fail("Destination d'export Benchmark Commons absente.");
    // The keyword is compared trimmed, but the receipt binding below takes the text as stored, so
    // entry and receipt must carry the same spacing.
    if (const std::string_view keyword = trim_white_space(*destination);
        keyword != "app_data" && keyword != "downloads")
        return fail("Destination Benchmark Commons non autorisee.");
    const auto& filename = entry.filename;
    if (!filename)
        return fail("Nom d'export Benchmark Commons absent.");
    if (*filename != commons_export_filename(*id) || !entry.exported_at_ms || !entry.file_deleted)
        return fail("Metadonnees d'export Benchmark Commons invalides.");

    if (!entry.contribution)
        return fail("Contribution absente du registre Benchmark Commons.");
    const json& contribution = *entry.contribution;
    const std::string contribution_digest = TRY(validate_commons_contribution(contribution));
    const CommonsContributionRecord contributed = read_commons_contribution(contribution);
    if (contribution_digest != document_digest || contributed.contribution_id != *id ||
        contributed.observation_sha256 != observation)
        return fail("Contribution detachee de son enregistrement local.");

    if (!entry.export_receipt)
        return fail("Recu d'export Benchmark Commons absent.");
    CommonsReceiptBinding binding{"export",        *id,          observation,
                                  document_digest, *destination, *filename};
    TRY(check_commons_receipt_binding(*entry.export_receipt, binding));

    TRY(check_server_state(entry, {*id, binding.observation_sha256, binding.document_sha256}));

    if (entry.revoked) {
        if (entry.server_submission_receipt && !entry.server_revocation_receipt)
            return fail(
                "Un export soumis au serveur doit etre revoque a distance avant retrait local.");
        if (!entry.revoked_at_ms || entry.revocation_filename != commons_revocation_filename(*id))
            return fail("Metadonnees de revocation Benchmark Commons invalides.");
        if (!entry.revocation_receipt)
            return fail("Recu de revocation Benchmark Commons absent.");
        // Only the action changes: the revocation receipt must name the same document, destination
        // and filename as the export receipt.
        binding.action = "revoke";
        TRY(check_commons_receipt_binding(*entry.revocation_receipt, binding));
    } else if (entry.file_deleted != false) {
        return fail("Un export actif ne peut pas etre marque supprime.");
    }
    return {};
}

// must_write tells the caller that the answer differs from the file: it is set for a new registry
// and for a renewed pseudonym. A backup must pass the same parse and rules as the main file before
// it can serve.
Result<CommonsRegistryRead> read_commons_registry(const fs::path& path, std::uint64_t now_ms) {
    const auto check_backup = [](std::string_view text) -> Result<void> {
        TRY(parse_registry(text, "Sauvegarde Benchmark Commons illisible."));
        return {};
    };
    auto text = read_state_file_checked(path, kCommonsRegistryMaxBytes, check_backup);
    if (!text)
        return fail(read_error_text(text.error()));
    // The outer layer holds a read error and the inner one the absence of any text, which starts a
    // new registry.
    if (!*text)
        return CommonsRegistryRead{TRY(new_registry(now_ms)), true};
    json registry = TRY(parse_registry(**text, "Registre Benchmark Commons illisible."));
    // The check has found the expiry a commons time.
    if (now_ms < *read_commons_registry_record(registry).pseudonym_expires_at_ms)
        return CommonsRegistryRead{std::move(registry), false};
    // Reached from the expiry itself on: a pseudonym ending at 1000 still serves at 999 and is
    // replaced at 1000. The exports and revocations stay as they are; the seal is renewed because
    // two members changed.
    registry["pseudonym"] = new_commons_pseudonym(now_ms);
    registry["updated_at_ms"] = now_ms;
    TRY(seal_commons_document(registry));
    return CommonsRegistryRead{std::move(registry), true};
}

// Works on the caller's registry in place: entries may be dropped, the time and the seal change,
// and on success the caller holds what was written. The registry file is not touched before the
// validation has passed.
Result<void> write_commons_registry(const fs::path& path, json& registry, std::uint64_t now_ms) {
    TRY(make_room(registry));
    // Anything but an object is left for the steps below to refuse, since setting a key would
    // throw on an array and turn null into an object.
    if (registry.is_object())
        registry["updated_at_ms"] = now_ms;
    TRY(seal_commons_document(registry));
    TRY(validate_commons_registry(registry));
    std::string text = TRY(registry_text(registry));
    // Past the size cap, entries revoked here and never sent go first.
    while (text.size() > kCommonsRegistryMaxBytes) {
        const auto oldest = oldest_droppable_export(registry["exports"]);
        if (!oldest)
            return fail(std::string(kRegistryFullText));
        registry["exports"].erase(*oldest);
        // Removing an entry outdates both the seal and the text, so each round makes them again
        // and measures the new length. A text of exactly the cap is accepted, and a round that
        // finds nothing to drop ends with the refusal.
        TRY(seal_commons_document(registry));
        text = TRY(registry_text(registry));
    }
    if (!path.has_parent_path())
        return fail("Dossier du registre Benchmark Commons absent.");
    const fs::path folder = path.parent_path();
    if (!make_folders_under(folder.parent_path(), folder.filename()))
        return fail("Creation du registre Benchmark Commons impossible.");
    if (auto written = safe_write_file_steps(path, text); !written)
        return fail(write_error_text(written.error()));
    return {};
}

Result<json> load_commons_registry(const fs::path& path, std::uint64_t now_ms) {
    CommonsRegistryRead read = TRY(read_commons_registry(path, now_ms));
    // A new registry or pseudonym is saved before it is answered, else the next load would draw a
    // different one.
    if (read.must_write)
        TRY(write_commons_registry(path, read.registry, now_ms));
    return std::move(read.registry);
}

Result<LoadedCommonsRegistry> load_commons_registry(const AppHandle& app, std::uint64_t now_ms) {
    // The lock is taken before the read and handed on with the registry, so the caller can change
    // and write it with no other holder in between.
    CommonsRegistryFile file = TRY(open_commons_registry(app));
    json registry = TRY(load_commons_registry(file.path, now_ms));
    return LoadedCommonsRegistry{std::move(file), std::move(registry)};
}

std::optional<std::size_t> find_active_commons_export(const json& registry,
                                                      std::string_view observation_sha256) {
    const json& exports = json_at_or_null(registry, "/exports");
    if (!exports.is_array())
        return std::nullopt;
    // The decrement sits in the test so that the unsigned index stops at zero: three entries are
    // visited as 2, 1, 0 and an empty list not at all. The match nearest the end wins.
    for (std::size_t i = exports.size(); i-- > 0;) {
        const json& entry = exports[i];
        if (json_string_is(find_json_member(entry, "observation_sha256"), observation_sha256) &&
            !present(entry, "revoked_at_ms"))
            return i;
    }
    return std::nullopt;
}

// Id and digest must match in the same entry, and a revoked entry counts too. The index holds only
// until the exports array changes, for instance when a write makes room.
Result<std::size_t> require_commons_export(const json& registry, std::string_view contribution_id,
                                           std::string_view document_sha256) {
    const json& exports = json_at_or_null(registry, "/exports");
    for (std::size_t i = exports.is_array() ? exports.size() : 0; i-- > 0;) {
        if (json_string_is(find_json_member(exports[i], "contribution_id"), contribution_id) &&
            json_string_is(find_json_member(exports[i], "document_sha256"), document_sha256))
            return i;
    }
    return fail("Contribution locale Benchmark Commons introuvable.");
}

// The name follows from the id alone, which lets the entry check rebuild and compare it; another
// pattern would make entries already in a registry invalid.
std::string commons_export_filename(std::string_view contribution_id) {
    return "kelvanor-benchmark-contribution-" + std::string(contribution_id) + ".json";
}

std::string commons_revocation_filename(std::string_view contribution_id) {
    return "kelvanor-benchmark-revocation-" + std::string(contribution_id) + ".json";
}

} // namespace kelvanor
