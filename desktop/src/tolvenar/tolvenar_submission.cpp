#include "tolvenar/tolvenar_submission.hpp"

#include "core/console_text.hpp"
#include "core/json_reader.hpp"
#include "core/plain_text.hpp"
#include "core/sha256.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/file_io.hpp"
#include "tolvenar/tolvenar_checks.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <system_error>

namespace kelvanor {
namespace {

constexpr std::array<std::string_view, 14> kForbiddenTokens = {
    "http://",     "https://",   "@import", "url(",    "fetch(", "xmlhttprequest", "websocket",
    "eventsource", "sendbeacon", "<iframe", "<object", "<embed", "<base",          "<form"};

constexpr std::array<std::string_view, 10> kPageMarkers = {"data-tolvenar=\"vodavo-dizu-v1\"",
                                                           "data-status=\"candidate\"",
                                                           "id=\"gameRoot\"",
                                                           "id=\"vodavoDizuBoard\"",
                                                           "id=\"newGameBtn\"",
                                                           "id=\"resetBtn\"",
                                                           "id=\"gameStatus\"",
                                                           "data-state=",
                                                           "styles.css",
                                                           "game.js"};

constexpr std::array<std::string_view, 8> kScriptMarkers = {"__VODAVO_DIZU_CANDIDATE__",
                                                            "implementation_started",
                                                            "__VODAVO_DIZU_VISIBLE_API__",
                                                            "vodavo-dizu-visible-snapshot.v1",
                                                            "newGame",
                                                            "snapshot",
                                                            "applyPath",
                                                            "reset"};

const std::string& member_text(const CandidateFiles& files, std::size_t index) {
    return index == 0 ? files.index_html : index == 1 ? files.styles_css : files.game_js;
}

std::string& member_text(CandidateFiles& files, std::size_t index) {
    return index == 0 ? files.index_html : index == 1 ? files.styles_css : files.game_js;
}

std::string reason_of(std::error_code ec) {
    return ec.message();
}

} // namespace

bool contains_forbidden_token(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return std::any_of(
        kForbiddenTokens.begin(), kForbiddenTokens.end(),
        [&](std::string_view token) { return lowered.find(token) != std::string::npos; });
}

Result<CandidateFiles> parse_candidate_submission(std::string_view text) {
    if (text.size() > kCandidateSubmissionTextBytes) {
        return fail("Reponse structuree Ollama invalide.");
    }
    // The strict reader refuses a repeated member, so a reply cannot show
    // one file to a check and another to the writer.
    auto parsed = parse_json_strict(trim_white_space(text));
    if (!parsed) {
        return fail("Reponse structuree Ollama invalide.");
    }
    TRY(require_exact_object_fields(*parsed, {"index_html", "styles_css", "game_js"},
                                    "soumission Ollama"));
    CandidateFiles files;
    for (std::size_t i = 0; i < kSubmissionFileRules.size(); ++i) {
        const json& member = (*parsed)[std::string(kSubmissionFileRules[i].member)];
        if (!member.is_string()) {
            return fail(std::string(kSubmissionFileRules[i].member) + " candidat absent.");
        }
        member_text(files, i) = member.get<std::string>();
    }
    for (std::size_t i = 0; i < kSubmissionFileRules.size(); ++i) {
        const std::string& content = member_text(files, i);
        const SubmissionFileRule& rule = kSubmissionFileRules[i];
        if (content.size() < rule.smallest || content.size() > rule.largest ||
            content.find('\0') != std::string::npos) {
            return fail("Fichier candidat " + std::string(rule.file) + " hors limites.");
        }
    }
    for (std::size_t i = 0; i < kSubmissionFileRules.size(); ++i) {
        if (contains_forbidden_token(member_text(files, i))) {
            return fail("La soumission candidate elargit les ressources autorisees.");
        }
    }
    for (std::string_view marker : kPageMarkers) {
        if (files.index_html.find(marker) == std::string::npos) {
            return fail("Marqueur candidat absent: " + std::string(marker) + ".");
        }
    }
    for (std::string_view marker : kScriptMarkers) {
        if (files.game_js.find(marker) == std::string::npos) {
            return fail("Marqueur d'implementation candidate absent.");
        }
    }
    return files;
}

Result<void> write_candidate_files(const std::filesystem::path& workspace,
                                   const CandidateFiles& files) {
    for (std::size_t i = 0; i < kSubmissionFileRules.size(); ++i) {
        const std::string file(kSubmissionFileRules[i].file);
        auto fd = open_regular_file(workspace / file, FileAccess::write_fresh);
        IoResult<void> written = fd ? write_all(*fd, member_text(files, i)) : fail_io(fd.error());
        if (!written) {
            return fail("Ecriture du fichier candidat " + file +
                        " impossible: " + reason_of(written.error()));
        }
    }
    return {};
}

std::string submission_digest_text(const std::array<std::string, 4>& file_digests) {
    std::string text;
    for (std::size_t i = 0; i < kSubmissionFileNames.size(); ++i) {
        text += kSubmissionFileNames[i];
        text += ':';
        text += file_digests[i];
        text += '\n';
    }
    return text;
}

Result<SubmissionFolderCheck>
check_tolvenar_submission_folder(const std::filesystem::path& folder) {
    // More entries than this cannot be the four allowed names; the listing
    // stops there instead of holding an unbounded folder in memory.
    constexpr std::size_t kMaxListedEntries = 4096;
    const UniqueFd dir = TRY_SAYING("Soumission candidate illisible: ", open_folder(folder));
    auto listed = list_folder(dir, kMaxListedEntries);
    if (!listed) {
        if (listed.error() == std::errc::file_too_large) {
            return fail("Topologie ou taille de soumission candidate invalide.");
        }
        return fail("Soumission candidate illisible: " + reason_of(listed.error()));
    }
    std::set<std::string> names;
    std::uint64_t total = 0;
    for (const std::string& name : *listed) {
        const auto info = TRY_SAYING("Entree candidate illisible: ", inspect_in_folder(dir, name));
        // A FIFO or device is refused with the folders and links: reading one
        // would block or never end.
        if (info.kind != PathKind::regular) {
            if (info.kind == PathKind::absent) {
                return fail("Entree candidate illisible: " +
                            reason_of(std::make_error_code(std::errc::no_such_file_or_directory)));
            }
            return fail("La soumission candidate contient une entree non autorisee.");
        }
        if (!is_valid_utf8(name)) {
            return fail("Nom de fichier candidat non UTF-8.");
        }
        names.insert(name);
        total = info.size > std::numeric_limits<std::uint64_t>::max() - total
                    ? std::numeric_limits<std::uint64_t>::max()
                    : total + info.size;
    }
    const std::set<std::string> allowed(kSubmissionFileNames.begin(), kSubmissionFileNames.end());
    if (names != allowed || total > kCandidateSubmissionBytes) {
        return fail("Topologie ou taille de soumission candidate invalide.");
    }

    // Each file is read once, capped at the budget, and the digest is taken
    // from the very bytes the rules saw: a file changed between two reads
    // cannot pass the rules with one content and be digested with another.
    auto read_file = [&](std::string_view name) -> IoResult<std::string> {
        auto fd = TRY(open_regular_in_folder(dir, std::string(name)));
        return read_capped(fd, kCandidateSubmissionBytes);
    };
    CandidateFiles files;
    for (std::size_t i = 0; i < kSubmissionFileRules.size(); ++i) {
        auto content = read_file(kSubmissionFileRules[i].file);
        if (content && !is_valid_utf8(*content)) {
            content = fail_io(std::make_error_code(std::errc::illegal_byte_sequence));
        }
        if (!content) {
            return fail(std::string(kSubmissionFileRules[i].file) +
                        " candidat illisible: " + reason_of(content.error()));
        }
        member_text(files, i) = std::move(*content);
    }
    std::string compact;
    try {
        compact = json{{"index_html", files.index_html},
                       {"styles_css", files.styles_css},
                       {"game_js", files.game_js}}
                      .dump();
    } catch (const json::exception& e) {
        return fail(std::string("Soumission candidate non serialisable: ") + e.what());
    }
    TRY(parse_candidate_submission(compact));

    const std::string contract =
        TRY_SAYING("Fichier candidat illisible: ", read_file(kSubmissionFileNames[0]));
    const std::array<std::string, 4> digests = {sha256_hex(contract), sha256_hex(files.game_js),
                                                sha256_hex(files.index_html),
                                                sha256_hex(files.styles_css)};
    return SubmissionFolderCheck{sha256_hex(submission_digest_text(digests)), total};
}

} // namespace kelvanor
