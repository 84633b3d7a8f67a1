#pragma once
// The gate between a candidate game and the file system: the three files a
// model answered (or a folder holds) are parsed and held to fixed size,
// marker and forbidden-token rules before anything runs them, and a
// submission folder is read back into the digest every evaluator must find.
#include "core/result.hpp"
#include "tolvenar/evaluators/tolvenar_judge_codes.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

struct CandidateFiles {
    std::string index_html;
    std::string styles_css;
    std::string game_js;
};

// Largest text the parser reads: the three files at their largest, each byte
// written as a six-byte JSON escape, with room to spare. Longer text is not a
// submission and is refused like unreadable JSON.
inline constexpr std::size_t kCandidateSubmissionTextBytes = 4 * 1024 * 1024;
// The generation budget, which the three largest file sizes add up to.
inline constexpr std::uint64_t kCandidateSubmissionBytes = 524288;

// Each game file's name, its member in a model's answer, and the sizes in
// bytes it may have. Member order is the order every check walks the files
// in.
struct SubmissionFileRule {
    std::string_view file;
    std::string_view member;
    std::size_t smallest;
    std::size_t largest;
};
inline constexpr std::array<SubmissionFileRule, 3> kSubmissionFileRules = {{
    {"index.html", "index_html", 400, 65536},
    {"styles.css", "styles_css", 500, 131072},
    {"game.js", "game_js", 1200, 327680},
}};

// How a page says what it is: the reference game, or a candidate's.
inline constexpr std::string_view kReferenceStatus = "data-status=\"reference\"";
inline constexpr std::string_view kCandidateStatus = "data-status=\"candidate\"";

// A reference page as a candidate hands it in: its first status says it is
// one.
std::string handed_in_as_candidate(std::string_view page);

// The names a submission folder holds, in byte order.
inline constexpr std::array<std::string_view, 4> kSubmissionFileNames = {
    ".kelvanor-run-contract.json", "game.js", "index.html", "styles.css"};

// True when the text, with ASCII letters lower-cased, holds a network or
// embedding form of kForbiddenTokens anywhere, once the XML namespace
// identifiers standing as whole quoted strings are set aside.
bool contains_forbidden_token(std::string_view text);

// Why a submission was refused: its files could not be read, or they break
// the contract, with the check that names the broken rule where one does;
// and the refusal in French.
struct SubmissionRefusal {
    enum class Kind { unreadable, broken };
    Kind kind = Kind::broken;
    std::optional<JudgeCode> check;
    std::string text;
};
template <class T> using SubmissionChecked = Checked<T, SubmissionRefusal>;

// One JSON object with exactly `index_html`, `styles_css` and `game_js`, each
// within its size bounds, free of NUL and forbidden tokens, and carrying the
// page and script markers. The texts come back unchanged.
SubmissionChecked<CandidateFiles> judge_candidate_submission(std::string_view text);
// The same, refused in words.
Result<CandidateFiles> parse_candidate_submission(std::string_view text);

// Writes the three files into the workspace, replacing the starter files of
// the same names; a link at a name is refused, never followed. A file
// written before a failure stays.
Result<void> write_candidate_files(const std::filesystem::path& workspace,
                                   const CandidateFiles& files);

struct SubmissionFolderCheck {
    std::string submission_digest; // 64 lower-case hex digits
    std::uint64_t total_bytes = 0;
};

// The text whose SHA-256 is the submission digest: "name:sha256\n" for each
// file, in the byte order of the names. `file_digests` follows
// kSubmissionFileNames.
std::string submission_digest_text(const std::array<std::string, 4>& file_digests);

// Reads a filled workspace back: exactly the four regular files within the
// budget, the three game files passing the parser as they lie on disk. Only
// reads.
SubmissionChecked<SubmissionFolderCheck>
judge_tolvenar_submission_folder(const std::filesystem::path& folder);
// The same, refused in words.
Result<SubmissionFolderCheck> check_tolvenar_submission_folder(const std::filesystem::path& folder);

} // namespace kelvanor
