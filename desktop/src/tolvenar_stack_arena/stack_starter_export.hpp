#pragma once
// The starter kit: a new folder, in a parent the user picks, holding the
// task's starter files, the brief, the visible gameplay contract it names,
// the plan and one handoff per stage. A kit is never written over, a kit
// that fails half-way is removed, and the result names no path.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "platform/app_handle.hpp"
#include "tolvenar_stack_arena/arena_tasks.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

struct ExportTolvenarStackStarterRequest {
    std::string schema;
    json stack_plan;
    static Result<ExportTolvenarStackStarterRequest> from_value(const json& value);
};

// One new file: never over anything already at the name, a link included.
Result<void> write_new_kit_file(const std::filesystem::path& path, std::string_view bytes);
using KitFileWriter = std::function<Result<void>(const std::filesystem::path&, std::string_view)>;

// "01-planner.md" and its text, from one stage card.
std::string handoff_file_name(const json& card);
std::string handoff_file_text(const json& card);

// The plan as ARRANGEMENT.json holds it: keys sorted, two-space indent, no
// final line feed.
std::string arrangement_file_text(const json& plan);

struct KitEdges {
    std::function<std::uint64_t()> now_ms;
    KitFileWriter write_file = write_new_kit_file;
};

Result<json> export_stack_starter_kit(const json& plan, const std::filesystem::path& parent,
                                      const ArenaTaskSources& sources, const KitEdges& edges);

// The picker's text for a folder it cannot hand on.
inline constexpr const char* kPickedFolderUnreadable = "Dossier selectionne illisible.";

// The folder picker's answer: a folder, nothing when cancelled, or the
// failure's text. Call it off the main thread.
Result<std::optional<std::filesystem::path>> choose_stack_kit_folder(std::string_view title,
                                                                     const AppHandle& app);

// The whole command: request check, plan check, picker, kit.
Result<json> export_tolvenar_stack_starter(const ExportTolvenarStackStarterRequest& request,
                                           const AppHandle& app, const ArenaTaskSources& sources,
                                           const KitEdges& edges);

} // namespace kelvanor
