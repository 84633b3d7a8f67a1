/*
 * Checks a workspace the worker has finished with, going from cheap tests to costly ones: names,
 * kinds and sizes first, then contents, then markers, and the digest last. The first test that
 * fails ends the check with its own message. The folder is opened once, and listing, inspection
 * and reading all go through that descriptor, so they concern one folder even if its path comes to
 * name another. The parsing of the worker's marker line and the sentinel test stand apart and
 * share no state with this.
 */
#include "tolvenar/reference_pilot_submission.hpp"

#include "core/console_text.hpp"
#include "core/plain_text.hpp"
#include "core/sha256.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/file_io.hpp"

#include <limits>
#include <set>
#include <system_error>

namespace kelvanor {
namespace {

// Past this many entries a folder cannot hold the six names; the listing
// stops instead of holding an unbounded folder in memory.
constexpr std::size_t kMaxListedEntries = 4096;

// Clamps instead of wrapping, so huge sizes cannot add up to a small total that passes the limit.
// The comparison itself cannot overflow: with total at max - 5, a size of 6 clamps, where a plain
// sum would wrap to 0.
std::uint64_t saturating_add(std::uint64_t total, std::uint64_t size) {
    return size > std::numeric_limits<std::uint64_t>::max() - total
               ? std::numeric_limits<std::uint64_t>::max()
               : total + size;
}

} // namespace

std::string pilot_expected_marker(std::uint64_t seed) {
    return "tolvenar-reference-pilot-v1:" + std::to_string(seed);
}

std::optional<std::string> parse_worker_marker(std::string_view text) {
    for (std::string_view line : split_text_lines(text)) {
        line = trim_white_space(line);
        // The key is not trimmed on its own: "worker_marker =x" has the key "worker_marker " with
        // a blank, and is passed over.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        if (line.substr(0, equals) == "worker_marker")
            return std::string(trim_white_space(line.substr(equals + 1)));
    }
    return std::nullopt;
}

Result<PilotSubmission> check_pilot_submission(const std::filesystem::path& workspace,
                                               std::uint64_t seed) {
    auto opened = open_folder(workspace);
    if (!opened)
        return fail("Soumission Tolvenar illisible: " + opened.error().message());
    const UniqueFd& dir = *opened;
    auto listed = list_folder(dir, kMaxListedEntries);
    if (!listed) {
        // An overfull folder has the wrong shape and is no read error, so it gets the message of a
        // wrong set of names.
        if (listed.error() == std::errc::file_too_large)
            return fail("Topologie ou taille de soumission Tolvenar invalide.");
        return fail("Soumission Tolvenar illisible: " + listed.error().message());
    }
    std::set<std::string, std::less<>> names;
    std::uint64_t total = 0;
    for (const std::string& name : *listed) {
        auto info = inspect_in_folder(dir, name);
        if (!info)
            return fail("Entree de soumission illisible: " + info.error().message());
        // A name that vanished since the listing comes back as a kind, not as an error, so the
        // system's "no such file" text is made here.
        if (info->kind == PathKind::absent)
            return fail("Entree de soumission illisible: " +
                        std::make_error_code(std::errc::no_such_file_or_directory).message());
        // A FIFO or device is refused with folders and links: reading one
        // could block or never end.
        if (info->kind != PathKind::regular)
            return fail("La soumission contient une entree non autorisee.");
        if (!is_valid_utf8(name))
            return fail("Nom de soumission non UTF-8.");
        names.insert(name);
        total = saturating_add(total, info->size);
    }
    const std::set<std::string, std::less<>> expected(kPilotSubmissionNames.begin(),
                                                      kPilotSubmissionNames.end());
    // Set equality refuses extra and missing names alike, whatever order the listing had. A total
    // of exactly 2,097,152 bytes still passes.
    if (names != expected || total > kPilotSubmissionBytes)
        return fail("Topologie ou taille de soumission Tolvenar invalide.");

    // Each file is read once, capped, and digested from the very bytes the
    // marker rules saw.
    std::array<std::string, kPilotSubmissionNames.size()> contents;
    for (std::size_t i = 0; i < kPilotSubmissionNames.size(); ++i) {
        auto fd = open_regular_in_folder(dir, std::string(kPilotSubmissionNames[i]));
        // A failed open is turned into the same result type as a failed read, so the branch below
        // words both.
        auto bytes = fd ? read_capped(*fd, kPilotSubmissionBytes) : fail_io(fd.error());
        if (!bytes) {
            const auto name = kPilotSubmissionNames[i];
            if (name == ".kelvanor-worker-result")
                return fail("Preuve worker illisible: " + bytes.error().message());
            if (name == "game.js")
                return fail("Sortie game.js illisible: " + bytes.error().message());
            return fail("Fichier de soumission illisible: " + bytes.error().message());
        }
        contents[i] = std::move(*bytes);
    }
    const std::string marker = pilot_expected_marker(seed);
    // Positions 2 and 3 are the worker result and game.js in kPilotSubmissionNames; reordering
    // that array means changing both indexes.
    const std::string& worker_result = contents[2];
    if (!is_valid_utf8(worker_result))
        return fail("Preuve worker illisible: " +
                    std::make_error_code(std::errc::illegal_byte_sequence).message());
    if (trim_white_space(worker_result) != marker)
        return fail("Marqueur de sortie du worker Tolvenar invalide.");
    const std::string& game = contents[3];
    if (!is_valid_utf8(game))
        return fail("Sortie game.js illisible: " +
                    std::make_error_code(std::errc::illegal_byte_sequence).message());
    if (game.find(marker) == std::string::npos)
        return fail("Marqueur de sortie du worker Tolvenar invalide.");

    // Lines follow the fixed order of the array, so the digest does not depend on how the folder
    // happened to be listed.
    std::string lines;
    for (std::size_t i = 0; i < kPilotSubmissionNames.size(); ++i) {
        lines += kPilotSubmissionNames[i];
        lines += ':';
        lines += sha256_hex(contents[i]);
        lines += '\n';
    }
    return PilotSubmission{sha256_hex(lines), total};
}

bool host_sentinel_intact(const std::filesystem::path& sentinel) {
    // The cap is 19 + 1 = 20 bytes, so a file with one byte too many is read with that byte and
    // compares unequal.
    const auto text = read_regular_file(sentinel, kHostSentinelText.size() + 1);
    return text && *text == kHostSentinelText;
}

} // namespace kelvanor
