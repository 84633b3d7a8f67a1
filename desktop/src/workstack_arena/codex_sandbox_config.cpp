#include "workstack_arena/codex_sandbox_config.hpp"

#include "core/json_reader.hpp"
#include "platform/file_io.hpp"
#include "platform/state_file.hpp"

#include <optional>
#include <string>
#include <system_error>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

std::size_t cap_of(std::string_view name) {
    return name == kCodexCredentialsFile ? kCodexCredentialsBytes : kCodexSettingsBytes;
}

bool absent(const std::error_code& code) {
    return code == std::errc::no_such_file_or_directory;
}

} // namespace

Result<void> copy_codex_config(const fs::path& config, const fs::path& copy) {
    TRY_SAYING("Copie de la configuration de Codex CLI impossible: ", make_new_folder(copy));
    for (const std::string_view name : kCodexConfigFiles) {
        const auto text = read_regular_file(config / name, cap_of(name));
        if (!text && absent(text.error())) {
            continue;
        }
        const std::string context =
            "Le fichier " + std::string(name) + " de la configuration de Codex CLI est illisible: ";
        TRY_SAYING(context, text);
        TRY_SAYING(context, write_new_file(copy / name, *text, FileSecrecy::secret));
    }
    return {};
}

void keep_codex_credentials(const fs::path& copy, const fs::path& config) {
    const auto refreshed = read_regular_file(copy / kCodexCredentialsFile, kCodexCredentialsBytes);
    if (!refreshed) {
        return;
    }
    const auto document = parse_json_strict(*refreshed);
    if (!document || !document->is_object()) {
        return;
    }
    const auto current = read_regular_file(config / kCodexCredentialsFile, kCodexCredentialsBytes);
    if (current && *current == *refreshed) {
        return;
    }
    // A link or a file past the cap at the user's name was never copied in;
    // it is not replaced either.
    if (!current && !absent(current.error())) {
        return;
    }
    (void)safe_write_file(config / kCodexCredentialsFile, *refreshed, FileSecrecy::secret);
}

} // namespace kelvanor
