/*
 * Keeps the command rows by exact name and words the refusals that callers hand back to the page.
 */
#include "command/command_table.hpp"

#include "core/quoted_text.hpp"

#include <algorithm>

namespace kelvanor {

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view detail) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(detail);
}

std::string bytes_payload_text(std::string_view key, std::string_view command) {
    return "command " + std::string(command) + " expected a value for key " + std::string(key) +
           " but the IPC call used a bytes payload";
}

std::string command_not_found_text(std::string_view name) {
    return "Command " + quoted_input(name) + " not found";
}

Result<void> CommandTable::add(CommandRow row) {
    std::string name = row.name;
    // The name is copied out first because `row` is moved into this call, and the refusal below
    // still needs it. On a duplicate, the row already stored stays.
    if (!rows_.emplace(name, std::move(row)).second)
        return fail("Commande enregistrée deux fois : " + name);
    return {};
}

const CommandRow* CommandTable::find(std::string_view name) const {
    auto it = rows_.find(std::string(name));
    return it == rows_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    out.reserve(rows_.size());
    for (const auto& [name, row] : rows_)
        out.push_back(name);
    // The hash map iterates in no fixed order, so sorting makes the list the same on each run.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace kelvanor
