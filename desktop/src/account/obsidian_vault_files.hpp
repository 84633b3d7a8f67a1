#pragma once
// The fifteen notes of an Obsidian vault, as pure text: their names in the
// order they are written and the content of each.
#include "machine/machine_scan.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

struct VaultInput {
    MachineScan scan;
    std::optional<json> compatibility; // null counts as absent
    std::optional<json> benchmark;     // null counts as absent
    std::optional<std::string> memory_markdown;
};

struct VaultFile {
    std::string name;
    std::string content;
};

// Every file of the vault, in writing order, from 00-Machine.md to HERMES.md.
std::vector<VaultFile> obsidian_vault_files(const VaultInput& input,
                                            std::string_view service_origin);

// `text` when it still holds something once trimmed of white space.
std::optional<std::string> non_blank_text(const std::optional<std::string>& text);

// The folder name's stem: lower-cased, every character that is not an ASCII
// letter or digit a "-", at most eight non-empty parts, "machine-ia-locale"
// when nothing is left.
std::string vault_slug(std::string_view machine_name);

} // namespace kelvanor
