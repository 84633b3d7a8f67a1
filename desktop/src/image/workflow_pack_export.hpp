#pragma once
// Writes one catalog workflow pack as a ComfyUI workflow file (graph format
// 0.4, core nodes only) into Downloads/Kelvanor/ComfyUI-Workflows, never
// replacing anything, and answers a receipt that names the file without its
// folder. It downloads nothing, runs nothing and talks to no server.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "image/comfyui_model_catalog.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kelvanor {

// A missing `pack_id` is the empty id, which no pack has.
struct ImageWorkflowExportRequest {
    std::string pack_id;

    static Result<ImageWorkflowExportRequest> from_value(const json& value);
};

// The graph of `pack` loading `model`'s checkpoint; keys sort at every depth.
json workflow_pack_document(const WorkflowPack& pack, const CatalogModel& model);
// Two-space indent, one member or element per line, no final line feed;
// whole floats keep ".0" (cfg 7.0, denoise 1.0).
std::string workflow_pack_text(const json& document);

struct WorkflowExportEnv {
    std::function<std::uint64_t()> now_ms;
    // Runs between the temporary's write and its move to the final name.
    std::function<void(const std::filesystem::path& final_path)> before_rename;

    static WorkflowExportEnv real();
};

// All the file work under `downloads`; the receipt as JSON text.
Result<std::string> export_workflow_pack_file(const std::filesystem::path& downloads,
                                              std::string_view pack_id,
                                              const WorkflowExportEnv& env);
// The user's Downloads folder, which must exist: it is never created here.
Result<std::string> export_comfyui_workflow_pack(std::string_view pack_id,
                                                 const WorkflowExportEnv& env);

} // namespace kelvanor
