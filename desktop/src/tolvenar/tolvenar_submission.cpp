/*
 * Holds a candidate's three game files to fixed rules, whether they arrive as one JSON text or as
 * a folder, and stops at the first rule broken. The folder path checks names and sizes, reads the
 * files, puts them back into JSON and sends that through the same judge as a model's answer, so
 * both ways in share one set of content rules. Only then are the contract and the game files
 * hashed into the submission digest. Refusals carry a kind, sometimes a rule code, and a text; the
 * worded variants keep the text alone. Writing is a separate step that applies no rule of its own.
 */
#include "tolvenar/tolvenar_submission.hpp"

#include "core/console_text.hpp"
#include "core/json_reader.hpp"
#include "core/plain_text.hpp"
#include "core/sha256.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/file_io.hpp"
#include "tolvenar/evaluators/tolvenar_static_rules.hpp"
#include "tolvenar/tolvenar_checks.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <system_error>

namespace kelvanor {
namespace {

// The text with each namespace identifier that stands as a whole quoted
// string emptied to its quotes. Left to right, in table order, never looking
// again at what was replaced: the gate script's sed does the same, so both
// sides scan the same text. The quotes stay, so no forbidden form can be
// joined across the identifier taken out.
std::string without_namespace_identifiers(std::string_view text) {
    std::string out(text);
    for (std::string_view identifier : kNamespaceIdentifiers) {
        for (char quote : kIdentifierQuotes) {
            const std::string quoted = quote + std::string(identifier) + quote;
            const std::string emptied(2, quote);
            // The search resumes behind the two quotes just written: a match at 10 leaves quotes
            // at 10 and 11, and the next search starts at 12. Without that step a kept quote could
            // serve as the opening quote of another match.
            for (std::size_t at = out.find(quoted); at != std::string::npos;
                 at = out.find(quoted, at + emptied.size())) {
                out.replace(at, quoted.size(), emptied);
            }
        }
    }
    return out;
}

// The host looks for a call with its parenthesis next to the name; blanks
// between them are left to the gate in the sandbox, the last word on the
// text.
bool holds_token(std::string_view lowered, const ForbiddenToken& token) {
    // The comparison is exact, so the caller must pass text that is already lower-cased. A token
    // that is not a call matches anywhere, even inside a longer word or a comment.
    if (!token.call) {
        return lowered.find(token.text) != std::string_view::npos;
    }
    return lowered.find(std::string(token.text) + "(") != std::string_view::npos;
}

// The index follows kSubmissionFileRules: 0 is the page, 1 the style sheet, anything else the
// script. Reordering that table without changing both overloads would judge a file by another's
// bounds and write it under another's name.
const std::string& member_text(const CandidateFiles& files, std::size_t index) {
    return index == 0 ? files.index_html : index == 1 ? files.styles_css : files.game_js;
}

std::string& member_text(CandidateFiles& files, std::size_t index) {
    return index == 0 ? files.index_html : index == 1 ? files.styles_css : files.game_js;
}

// The wording comes from the error's category and can differ between systems, so it is only ever
// added behind a fixed French prefix.
std::string reason_of(std::error_code ec) {
    return ec.message();
}

// No check is named, because a file that could not be read was never judged against a rule.
std::unexpected<SubmissionRefusal> unreadable(std::string text) {
    return std::unexpected(
        SubmissionRefusal{SubmissionRefusal::Kind::unreadable, std::nullopt, std::move(text)});
}

// The check stays empty for breaches without a code here, such as malformed JSON or a sub-folder
// in the submission.
std::unexpected<SubmissionRefusal> broken(std::string text,
                                          std::optional<JudgeCode> check = std::nullopt) {
    return std::unexpected(
        SubmissionRefusal{SubmissionRefusal::Kind::broken, check, std::move(text)});
}

// Keeps only the refusal's text; kind and check are lost, so a caller that must tell an unreadable
// submission from a broken one needs the judge functions.
template <class T> Result<T> worded(SubmissionChecked<T> checked) {
    if (!checked) {
        return fail(std::move(checked).error().text);
    }
    return std::move(checked).value();
}

} // namespace

// Identifiers are emptied before the text is lower-cased, so they are compared in the exact case
// of their table. The same identifier without quotes stays in the text and is judged like any
// other address.
bool contains_forbidden_token(std::string_view text) {
    std::string lowered = without_namespace_identifiers(text);
    // Only A to Z change, independent of the locale. Bytes of multi-byte UTF-8 characters fall
    // outside that range and pass through untouched.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return std::any_of(kForbiddenTokens.begin(), kForbiddenTokens.end(),
                       [&](const ForbiddenToken& token) { return holds_token(lowered, token); });
}

// Each rule runs over the files it concerns before the next rule starts, and the first breach
// decides the refusal. Changing the order of the steps changes which code and text a submission
// with several faults receives.
SubmissionChecked<CandidateFiles> judge_candidate_submission(std::string_view text) {
    // The cap comes before trimming and parsing, so the work spent on an oversized answer stays
    // small.
    if (text.size() > kCandidateSubmissionTextBytes) {
        return broken("Reponse structuree Ollama invalide.");
    }
    // The strict reader refuses a repeated member, so a reply cannot show
    // one file to a check and another to the writer.
    auto parsed = parse_json_strict(trim_white_space(text));
    if (!parsed) {
        return broken("Reponse structuree Ollama invalide.");
    }
    // This must precede the lookups by name below: indexing an array with a name would throw, and
    // indexing a missing member would insert a null.
    if (auto fields = require_exact_object_fields(*parsed, {"index_html", "styles_css", "game_js"},
                                                  "soumission Ollama");
        !fields) {
        return broken(std::move(fields).error());
    }
    CandidateFiles files;
    for (std::size_t i = 0; i < kSubmissionFileRules.size(); ++i) {
        const json& member = (*parsed)[std::string(kSubmissionFileRules[i].member)];
        // Field names alone do not settle the types. With several wrong members, the first in
        // table order is named.
        if (!member.is_string()) {
            return broken(std::string(kSubmissionFileRules[i].member) + " candidat absent.");
        }
        member_text(files, i) = member.get<std::string>();
    }
    for (std::size_t i = 0; i < kSubmissionFileRules.size(); ++i) {
        const std::string& content = member_text(files, i);
        const SubmissionFileRule& rule = kSubmissionFileRules[i];
        // Both bounds are inclusive: a page of 400 or 65,536 bytes passes, one of 399 or 65,537
        // does not. The size is that of the decoded text, so a six-character escape for a NUL
        // counts as one byte, and the NUL is then refused under the same code.
        if (content.size() < rule.smallest || content.size() > rule.largest ||
            content.find('\0') != std::string::npos) {
            return broken("Fichier candidat " + std::string(rule.file) + " hors limites.",
                          JudgeCode::submission_file_out_of_bounds);
        }
    }
    // A loop of its own, so a script that is too short is reported for its size even when the page
    // before it holds a forbidden token.
    for (std::size_t i = 0; i < kSubmissionFileRules.size(); ++i) {
        if (contains_forbidden_token(member_text(files, i))) {
            return broken("La soumission candidate elargit les ressources autorisees.",
                          JudgeCode::submission_resource_forbidden);
        }
    }
    // A plain, case-sensitive search of the raw text: a marker inside a comment counts, while the
    // same attribute in other quotes does not. Only the first one absent is named.
    for (std::string_view marker : kPageMarkers) {
        if (files.index_html.find(marker) == std::string::npos) {
            return broken("Marqueur candidat absent: " + std::string(marker) + ".",
                          JudgeCode::submission_page_marker_missing);
        }
    }
    for (std::string_view marker : kScriptMarkers) {
        if (files.game_js.find(marker) == std::string::npos) {
            return broken("Marqueur d'implementation candidate absent.",
                          JudgeCode::submission_script_marker_missing);
        }
    }
    return files;
}

Result<CandidateFiles> parse_candidate_submission(std::string_view text) {
    return worded(judge_candidate_submission(text));
}

// The contents go to disk as given, so callers pass files that the parser has accepted.
Result<void> write_candidate_files(const std::filesystem::path& workspace,
                                   const CandidateFiles& files) {
    for (std::size_t i = 0; i < kSubmissionFileRules.size(); ++i) {
        const std::string file(kSubmissionFileRules[i].file);
        auto fd = open_regular_file(workspace / file, FileAccess::write_fresh);
        // A failed opening and a failed write end in the same value, so one message below serves
        // both.
        IoResult<void> written = fd ? write_all(*fd, member_text(files, i)) : fail_io(fd.error());
        if (!written) {
            // The loop stops here: a failure at styles.css leaves the new index.html in place and
            // game.js as it was before.
            return fail("Ecriture du fichier candidat " + file +
                        " impossible: " + reason_of(written.error()));
        }
    }
    return {};
}

std::string handed_in_as_candidate(std::string_view page) {
    std::string text(page);
    // A page without the reference status comes back unchanged. Both statuses have the same
    // length, so the swap does not move a page across its size bounds.
    if (const auto at = text.find(kReferenceStatus); at != std::string::npos) {
        text.replace(at, kReferenceStatus.size(), kCandidateStatus);
    }
    return text;
}

std::string submission_digest_text(const std::array<std::string, 4>& file_digests) {
    std::string text;
    // Names and digests are paired by position alone; a digest in the wrong slot would be written
    // beside another file's name without any error.
    for (std::size_t i = 0; i < kSubmissionFileNames.size(); ++i) {
        text += kSubmissionFileNames[i];
        text += ':';
        text += file_digests[i];
        text += '\n';
    }
    return text;
}

namespace {

// The folder holds exactly the four allowed regular files, within the
// budget together: their total size.
SubmissionChecked<std::uint64_t> checked_topology(const UniqueFd& dir) {
    // More entries than this cannot be the four allowed names; the listing
    // stops there instead of holding an unbounded folder in memory.
    constexpr std::size_t kMaxListedEntries = 4096;
    auto listed = list_folder(dir, kMaxListedEntries);
    if (!listed) {
        // Reaching the entry cap means the folder breaks the contract, so it is reported as
        // broken. Other listing errors mean it could not be read.
        if (listed.error() == std::errc::file_too_large) {
            return broken("Topologie ou taille de soumission candidate invalide.",
                          JudgeCode::submission_topology);
        }
        return unreadable("Soumission candidate illisible: " + reason_of(listed.error()));
    }
    std::set<std::string> names;
    std::uint64_t total = 0;
    for (const std::string& name : *listed) {
        const auto inspected = inspect_in_folder(dir, name);
        if (!inspected) {
            return unreadable("Entree candidate illisible: " + reason_of(inspected.error()));
        }
        const auto& info = *inspected;
        // A FIFO or device is refused with the folders and links: reading one
        // would block or never end.
        if (info.kind != PathKind::regular) {
            // The name was listed but has gone since. That breaks no rule, so the refusal is of
            // the unreadable kind.
            if (info.kind == PathKind::absent) {
                return unreadable(
                    "Entree candidate illisible: " +
                    reason_of(std::make_error_code(std::errc::no_such_file_or_directory)));
            }
            // The kind is judged before the name, so a link called game.js is refused here and not
            // as a topology fault.
            return broken("La soumission candidate contient une entree non autorisee.");
        }
        if (!is_valid_utf8(name)) {
            return broken("Nom de fichier candidat non UTF-8.");
        }
        names.insert(name);
        // The sum stops at the maximum instead of wrapping. With the total 5 below the maximum and
        // a file of 10 bytes, plain addition would give 4 and pass the budget test; the capped sum
        // fails it.
        total = info.size > std::numeric_limits<std::uint64_t>::max() - total
                    ? std::numeric_limits<std::uint64_t>::max()
                    : total + info.size;
    }
    const std::set<std::string> allowed(kSubmissionFileNames.begin(), kSubmissionFileNames.end());
    // Comparing whole sets catches a missing, extra or differently capitalised name at once. The
    // budget itself is still allowed; game files at their largest use all of it and leave the
    // contract no byte.
    if (names != allowed || total > kCandidateSubmissionBytes) {
        return broken("Topologie ou taille de soumission candidate invalide.",
                      JudgeCode::submission_topology);
    }
    return total;
}

} // namespace

SubmissionChecked<SubmissionFolderCheck>
judge_tolvenar_submission_folder(const std::filesystem::path& folder) {
    auto opened = open_folder(folder);
    if (!opened) {
        return unreadable("Soumission candidate illisible: " + reason_of(opened.error()));
    }
    // The folder is opened once and everything below goes through this handle, so renaming the
    // folder or putting another at its path does not redirect the reads.
    const UniqueFd dir = std::move(*opened);
    const std::uint64_t total = TRY(checked_topology(dir));

    // Each file is read once, capped at the budget, and the digest is taken
    // from the very bytes the rules saw: a file changed between two reads
    // cannot pass the rules with one content and be digested with another.
    auto read_file = [&](std::string_view name) -> IoResult<std::string> {
        auto fd = TRY(open_regular_in_folder(dir, std::string(name)));
        // This cap is the budget of the whole submission; the bounds of each single file are
        // applied later by the judge.
        return read_capped(fd, kCandidateSubmissionBytes);
    };
    CandidateFiles files;
    for (std::size_t i = 0; i < kSubmissionFileRules.size(); ++i) {
        auto content = read_file(kSubmissionFileRules[i].file);
        // Must come before the dump below, which throws on invalid UTF-8. Turning it into a read
        // error gives it the same message, naming the file.
        if (content && !is_valid_utf8(*content)) {
            content = fail_io(std::make_error_code(std::errc::illegal_byte_sequence));
        }
        if (!content) {
            return unreadable(std::string(kSubmissionFileRules[i].file) +
                              " candidat illisible: " + reason_of(content.error()));
        }
        member_text(files, i) = std::move(*content);
    }
    std::string compact;
    try {
        // Escaping takes at most six characters a byte, so a full budget grows to about 3,145,728,
        // under the judge's cap of 4,194,304.
        compact = json{{"index_html", files.index_html},
                       {"styles_css", files.styles_css},
                       {"game_js", files.game_js}}
                      .dump();
    } catch (const json::exception& e) {
        return unreadable(std::string("Soumission candidate non serialisable: ") + e.what());
    }
    // Only the verdict matters; the parsed copy is dropped and the digests use the bytes as read.
    TRY(judge_candidate_submission(compact));

    // The contract is read last, and no rule here looks at its content. It counts through its size
    // and its digest only.
    auto read_contract = read_file(kSubmissionFileNames[0]);
    if (!read_contract) {
        return unreadable("Fichier candidat illisible: " + reason_of(read_contract.error()));
    }
    const std::string contract = std::move(*read_contract);
    // The order is that of kSubmissionFileNames, not of the rules table: game.js stands before
    // index.html here.
    const std::array<std::string, 4> digests = {sha256_hex(contract), sha256_hex(files.game_js),
                                                sha256_hex(files.index_html),
                                                sha256_hex(files.styles_css)};
    return SubmissionFolderCheck{sha256_hex(submission_digest_text(digests)), total};
}

Result<SubmissionFolderCheck>
check_tolvenar_submission_folder(const std::filesystem::path& folder) {
    return worded(judge_tolvenar_submission_folder(folder));
}

} // namespace kelvanor
