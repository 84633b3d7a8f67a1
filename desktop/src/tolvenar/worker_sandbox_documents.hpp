#pragma once
// The worker sandbox's documents: the seal every run contract, receipt and
// manifest carries, the starter files a batch copies, the line-ending rule
// and the one accepted shape of a workspace folder's entries.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kSandboxContractVersion = "2026-07-13";
inline constexpr std::string_view kSandboxBenchmarkId = "vodavo-dizu-v1";
inline constexpr std::string_view kRunContractName = ".kelvanor-run-contract.json";
// Any JSON document of a batch; the largest is a 12-run manifest of a few KiB.
inline constexpr std::size_t kSandboxDocumentBytes = 1024 * 1024;
// A starter file or a run contract; starters are under 1 KiB.
inline constexpr std::size_t kWorkspaceFileBytes = 1024 * 1024;

struct StarterFile {
    std::string_view name;
    std::string_view content;
    std::string_view sha256; // of the content after normalize_line_endings
};

// The three starter files in the order game.js, index.html, styles.css, and
// the digest of their bundle text; the program's come from its one embedded
// copy, tests hand in their own.
struct StarterSet {
    std::array<StarterFile, 3> files;
    std::string_view bundle_sha256;
};

// The program's starter set, from its embedded starter files.
StarterSet builtin_starter_set();

// Replaces `document`'s integrity block by the one over the rest of it.
// "Document sandbox Tolvenar invalide." for anything but an object, which is
// left unchanged.
Result<void> seal_sandbox_document(json& document);

// The stored digest when it is the digest of the document without its
// block: "Empreinte <label> absente ou invalide.", "Document <label>
// invalide.", "Empreinte <label> incoherente.".
Result<std::string> check_sandbox_document_integrity(const json& document, std::string_view label);

// CR LF, then any lone CR, become LF.
std::string normalize_line_endings(std::string_view bytes);

// The names in a workspace folder, each a regular file with a UTF-8 name: a
// folder or a link is refused without being followed.
Result<std::vector<std::string>> list_workspace_entries(const std::filesystem::path& folder);

// Two spaces of indentation, members in byte order, no final line feed.
Result<std::string> sandbox_json_text(const json& value);

} // namespace kelvanor
