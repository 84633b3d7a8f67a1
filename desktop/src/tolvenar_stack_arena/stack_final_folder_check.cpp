/*
 * Decides whether a picked folder holds exactly the three submission files, each a regular file
 * within its size limits, and words the refusal for the user. `check_picked_final_folder` lists
 * and inspects the folder through open handles and turns it into plain entries;
 * `check_final_folder_entries` applies the rules to those without touching the disk. Only the
 * first kind of problem found is reported: missing files, then extra ones, then the state of each
 * file.
 */
#include "tolvenar_stack_arena/stack_final_folder_check.hpp"

#include "core/console_text.hpp"
#include "platform/file_io.hpp"
#include "tolvenar/tolvenar_submission.hpp"
#include "tolvenar_stack_arena/stack_starter_export.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

// Bounds the listing, so a wrongly picked folder with thousands of entries is refused without
// being read to its end.
constexpr std::size_t kListedEntries = 64;
constexpr std::size_t kNamesShown = 3;
constexpr std::size_t kNameCharsShown = 60;
constexpr const char* kExpected = "index.html, styles.css et game.js";

// A name as the refusal shows it: controls replaced, long names cut, a name
// that is no UTF-8 text said as such.
std::string shown_name(const std::string& name) {
    if (!is_valid_utf8(name))
        return "un nom illisible";
    std::string shown;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // UTF-8 continuation bytes (10xxxxxx) do not count, so the limit is in characters and the
        // cut falls before a first byte, never inside a character. The 61st character triggers the
        // "...".
        if ((byte & 0xC0) != 0x80 && ++chars > kNameCharsShown) {
            shown += "...";
            break;
        }
        shown += byte < 0x20 || byte == 0x7F ? '?' : name[i];
    }
    return shown;
}

// "a", "a et b", "a, b et c", then "..." past the names shown.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    const std::size_t shown = std::min(names.size(), kNamesShown);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0)
            text += i + 1 == shown && names.size() <= kNamesShown ? " et " : ", ";
        text += names[i];
    }
    if (names.size() > kNamesShown)
        text += "...";
    return text;
}

std::string size_words(std::uint64_t bytes) {
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes > 1 ? " octets" : " octet");
    // Rounds up, so 1025 bytes read as 2 Ko. A file one byte over a limit of whole Ko is thus not
    // shown with the same size as the limit.
    return std::to_string((bytes + 1023) / 1024) + " Ko";
}

std::string refused(const std::string& what) {
    return "Dossier final non conforme: " + what;
}

} // namespace

// Names must match exactly, including case. Entries may come in any order.
Result<void> check_final_folder_entries(const std::vector<FinalFolderEntry>& entries) {
    const auto find = [&](std::string_view name) {
        return std::find_if(entries.begin(), entries.end(),
                            [&](const FinalFolderEntry& e) { return e.name == name; });
    };
    std::vector<std::string> missing;
    for (const auto& rule : kSubmissionFileRules) {
        if (find(rule.file) == entries.end())
            missing.emplace_back(rule.file);
    }
    if (!missing.empty())
        return fail(refused("il manque " + joined(missing) + ". Choisis le dossier qui contient " +
                            kExpected + "."));
    std::vector<std::string> extra;
    for (const auto& entry : entries) {
        const bool expected =
            std::any_of(kSubmissionFileRules.begin(), kSubmissionFileRules.end(),
                        [&](const auto& rule) { return rule.file == entry.name; });
        // Foreign names go through `shown_name` because they can hold anything; the expected ones
        // are constants and need no such care.
        if (!expected)
            extra.push_back(shown_name(entry.name));
    }
    if (!extra.empty())
        return fail(
            refused(joined(extra) + " en trop" + "; il ne doit contenir que " + kExpected + "."));
    for (const auto& rule : kSubmissionFileRules) {
        // `find` cannot miss here, since a missing file has already ended the check above.
        const FinalFolderEntry& entry = *find(rule.file);
        const std::string name(rule.file);
        // Tested before the size, because the size of a link or folder says nothing about a
        // submission file.
        if (!entry.regular)
            return fail(
                refused(name + " n'est pas un fichier ordinaire (lien, dossier ou autre)."));
        if (entry.size > rule.largest)
            return fail(refused(name + " fait " + size_words(entry.size) + ", au-dela des " +
                                size_words(rule.largest) + " admis."));
        if (entry.size < rule.smallest)
            return fail(refused(name + " fait " + size_words(entry.size) + ", en deca des " +
                                size_words(rule.smallest) + " attendus."));
    }
    return {};
}

Result<CheckedFinalFolder> check_picked_final_folder(UniqueFd folder) {
    // Opens the folder a second time for listing, which leaves `folder` itself untouched to be
    // handed on at the end.
    const auto listing = open_folder_in_folder(folder, ".");
    if (!listing)
        return fail(kPickedFolderUnreadable);
    const auto names = list_folder(*listing, kListedEntries);
    // Too many entries is the one listing error the user can act on, so it gets its own text
    // before the general one.
    if (!names && names.error() == std::errc::file_too_large)
        return fail(refused("plus de " + std::to_string(kListedEntries) +
                            " entrees; il ne doit contenir que " + kExpected + "."));
    if (!names)
        return fail(kPickedFolderUnreadable);
    std::vector<FinalFolderEntry> entries;
    for (const auto& name : *names) {
        // Looks each name up relative to the open folder, not by a path that could meanwhile lead
        // elsewhere. An entry that cannot be inspected refuses the whole folder.
        const auto info = inspect_in_folder(*listing, name);
        if (!info)
            return fail(kPickedFolderUnreadable);
        entries.push_back({name, info->kind == PathKind::regular, info->size});
    }
    TRY(check_final_folder_entries(entries));
    // The handle that was checked moves into the result, so later steps work on the same folder
    // without opening it by path again.
    return CheckedFinalFolder(std::move(folder));
}

} // namespace kelvanor
