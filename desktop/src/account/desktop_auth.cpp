/*
 * Keeps the account link in one JSON file, sealing the token on its way to disk and unsealing it
 * on the way back. A save seals, builds the text, then locks and writes; a read goes through a
 * size limit, a UTF-8 check and the parser before unsealing. Reads, saves and clears all start
 * from desktop_auth_path, so even a read can create the folder. Errors are French sentences whose
 * start names the step that failed.
 */
#include "account/desktop_auth.hpp"

#include "core/console_text.hpp"
#include "core/declared_json.hpp"
#include "core/json_decode.hpp"
#include "platform/file_io.hpp"
#include "platform/secret_seal.hpp"
#include "platform/state_file.hpp"

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// Shared by parse and unseal failures, so both reach the caller as a corrupt token.
constexpr std::string_view kCorruptText = "Token desktop local corrompu: ";

std::string system_text(const std::error_code& code) {
    return code.message();
}

ordered_json nullable(const std::optional<std::string>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

} // namespace

// Each number is the field's place in the array form: ["t","/compte",null,5] gives the token at 0
// and the time at 3, so renumbering changes what such a file means. The token returned may still
// be sealed.
Result<DesktopAuth> parse_desktop_auth(std::string_view text) {
    const json value = TRY(parse_json_strict(text));
    auto record = TRY(RecordReader::open(value, "DesktopAuth", 4));
    DesktopAuth auth;
    auth.desktop_token = SecretBytes(TRY(record.required<std::string>(0, "desktop_token")));
    auth.account_url = TRY(record.optional<std::string>(1, "account_url"));
    auth.account_email = TRY(record.optional<std::string>(2, "account_email"));
    auth.saved_at_ms = TRY(record.required<std::uint64_t>(3, "saved_at_ms"));
    return auth;
}

// The token held in `auth` is not read here; only `stored_token` is written. ordered_json keeps
// insertion order, so these assignments fix the order of the keys.
std::string desktop_auth_text(const DesktopAuth& auth, std::string_view stored_token) {
    ordered_json record = ordered_json::object();
    record["desktop_token"] = std::string(stored_token);
    record["account_url"] = nullable(auth.account_url);
    record["account_email"] = nullable(auth.account_email);
    record["saved_at_ms"] = auth.saved_at_ms;
    std::string out;
    write_declared_json_pretty(record, out, 0, "  ");
    return out;
}

// Built up field by field, so a member added to DesktopAuth stays out of the page until it is
// named here.
std::string desktop_auth_view(const DesktopAuth& auth) {
    ordered_json view = ordered_json::object();
    view["account_url"] = nullable(auth.account_url);
    view["account_email"] = nullable(auth.account_email);
    view["saved_at_ms"] = auth.saved_at_ms;
    return declared_json_text(view);
}

Result<fs::path> desktop_auth_path(const fs::path& data_dir) {
    // An empty folder joined with the file name would give a relative path, and the link would
    // land in the working directory.
    if (data_dir.empty())
        return fail("Dossier app data indisponible: dossier utilisateur introuvable");
    TRY_SAYING("Impossible de creer le dossier app data: ", ensure_private_dir(data_dir));
    return data_dir / std::string(kDesktopAuthFileName);
}

Result<std::optional<DesktopAuth>> get_desktop_auth(const fs::path& data_dir) {
    const fs::path path = TRY(desktop_auth_path(data_dir));
    auto content = read_regular_file(path, kDesktopAuthMaxBytes);
    if (!content) {
        // Only "no such file" means no link: any other failure is reported.
        if (content.error() == std::errc::no_such_file_or_directory)
            return std::optional<DesktopAuth>{};
        return fail("Impossible de lire le token desktop: " + system_text(content.error()));
    }
    const SecretBytes text(std::move(*content));
    // Checked ahead of the parser so that bad bytes are reported as a read failure, not as a
    // corrupt token.
    if (!is_valid_utf8(text.view()))
        return fail("Impossible de lire le token desktop: stream did not contain valid UTF-8");
    auto parsed = parse_desktop_auth(text.view());
    if (!parsed)
        return fail(std::string(kCorruptText) + parsed.error());
    DesktopAuth auth = std::move(*parsed);
    // The prefix alone decides: any other token is used exactly as written, spaces included, and a
    // plain token that happens to start with it would fail to unseal.
    if (auth.desktop_token.view().starts_with(kSealedPrefix)) {
        auto plain = unseal_secret(data_dir, auth.desktop_token.view());
        if (!plain)
            return fail(std::string(kCorruptText) + "jeton scelle illisible pour cet utilisateur");
        auth.desktop_token = std::move(*plain);
    }
    return std::optional<DesktopAuth>(std::move(auth));
}

Result<void> save_desktop_auth(const fs::path& data_dir, const DesktopAuth& auth) {
    const fs::path path = TRY(desktop_auth_path(data_dir));
    // Sealing comes before the lock and the write, so a failure here leaves an earlier link in
    // place.
    auto sealed = seal_secret(data_dir, auth.desktop_token.view());
    if (!sealed)
        return fail("Impossible de serialiser le token desktop: " + system_text(sealed.error()));
    const std::string text = desktop_auth_text(auth, *sealed);
    // Overlapping claims each save the link: the lock keeps their temporary
    // files apart, and the last write wins.
    auto lock = StateFileLock::acquire(path);
    if (!lock)
        return fail("Impossible d'ecrire le token desktop: " + system_text(lock.error()));
    TRY_SAYING("Impossible d'ecrire le token desktop: ",
               safe_write_file(path, text, FileSecrecy::secret));
    return {};
}

Result<void> clear_desktop_auth(const fs::path& data_dir) {
    const fs::path path = TRY(desktop_auth_path(data_dir));
    // The same lock as in save_desktop_auth, so a removal and a save do not overlap.
    auto lock = StateFileLock::acquire(path);
    if (!lock)
        return fail("Impossible de supprimer le token desktop: " + system_text(lock.error()));
    TRY_SAYING("Impossible de supprimer le token desktop: ", remove_state_file(path));
    return {};
}

// `missing_text` is used only when no link is stored; a store that cannot be read keeps its own
// error.
Result<SecretBytes> load_desktop_token(const fs::path& data_dir, std::string_view missing_text) {
    auto auth = TRY(get_desktop_auth(data_dir));
    if (!auth)
        return fail(std::string(missing_text));
    // The explicit move is needed because a member of a local is not moved implicitly on return.
    return std::move(auth->desktop_token);
}

} // namespace kelvanor
