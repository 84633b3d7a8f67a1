/*
 * Supplies the building blocks shared by batch writing and checking. Sealing and integrity checks
 * go through the general document functions with this sandbox's error texts. Starters come from
 * the embedded table, and workspace listing refuses anything but regular files with UTF-8 names.
 */
#include "tolvenar/worker_sandbox_documents.hpp"

#include "core/canonical_json.hpp"
#include "core/console_text.hpp"
#include "platform/folder_tree.hpp"
#include "tolvenar/tolvenar_assets.hpp"

namespace kelvanor {

namespace {

// The number of entries a workspace may list before it is refused; it holds
// four files.
constexpr std::size_t kWorkspaceEntries = 64;

IntegrityTexts texts_for(std::string_view label) {
    const std::string l(label);
    return {"Document sandbox Tolvenar invalide.", "Empreinte " + l + " absente ou invalide.",
            "Empreinte " + l + " incoherente.", ""};
}

// An unknown name yields an entry without content or digest instead of an error;
// checked_bundle_digest then refuses it, as no computed digest is empty.
StarterFile starter_named(std::string_view name) {
    for (const auto& file : kStarterFiles) {
        if (file.name == name)
            return {file.name, file.text, file.sha256};
    }
    return {name, {}, {}};
}

} // namespace

StarterSet builtin_starter_set() {
    // Embedded with LF line ends, so the file digests are those of the
    // normalised bytes.
    return {{starter_named("game.js"), starter_named("index.html"), starter_named("styles.css")},
            kStarterBundleSha256};
}

Result<void> seal_sandbox_document(json& document) {
    // The assignment happens only when sealing succeeds, so a failure leaves the caller's document
    // as it was.
    document = TRY(seal_document(document, {}, texts_for("")));
    return {};
}

Result<std::string> check_sandbox_document_integrity(const json& document, std::string_view label) {
    // Tested first so that a non-object is reported as a missing digest under the caller's label.
    if (!document.is_object())
        return fail(texts_for(label).missing_digest);
    TRY(check_document_integrity(document, {}, texts_for(label)));
    // The direct access relies on the check above having found a digest in the document.
    return document["integrity"]["digest"].get<std::string>();
}

std::string normalize_line_endings(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') {
            out.push_back(bytes[i]);
            continue;
        }
        out.push_back('\n');
        // Skips the LF of a CR LF pair, which already produced its line feed. For example,
        // "a\r\n\rb" becomes "a\n\nb": the pair gives one line feed and the lone CR another.
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
    }
    return out;
}

Result<std::vector<std::string>> list_workspace_entries(const std::filesystem::path& folder) {
    const auto entries = list_tree_entries(folder, kWorkspaceEntries);
    if (!entries)
        return fail("Workspace Tolvenar illisible: " + entries.error().message());
    std::vector<std::string> names;
    for (const auto& entry : *entries) {
        if (entry.kind != TreeEntryKind::regular)
            return fail("Le workspace contient une entree non autorisee.");
        if (!is_valid_utf8(entry.name))
            return fail("Nom de fichier sandbox non UTF-8.");
        names.push_back(entry.name);
    }
    return names;
}

Result<std::string> sandbox_json_text(const json& value) {
    try {
        // Strict handling throws on text that is not UTF-8 instead of replacing bytes, and the
        // catch turns that into an ordinary error.
        return value.dump(2, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception& error) {
        return fail(std::string("Serialisation du sandbox impossible: ") + error.what());
    }
}

} // namespace kelvanor
