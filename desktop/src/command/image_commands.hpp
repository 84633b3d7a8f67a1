#pragma once
// The image readiness rating, the installer hand-off plan and its launch,
// the probe of a ComfyUI runtime on a loopback port, and the benchmark's
// preflight, run and cancel, and the image model library.
#include "command/command_table.hpp"
#include "command/composition.hpp"
#include "image/image_benchmark_run.hpp"
#include "image/image_install_handoff.hpp"
#include "image/model_transfer.hpp"
#include "image/workflow_pack_export.hpp"

namespace kelvanor {

struct ImageCommandSettings {
    // The launch's own rescan and the opener of the fixed installer address.
    HandoffLaunchEnv handoff = default_handoff_launch_env();
    // How the benchmark monitor waits, tells time and is started.
    ImageBenchmarkRunEnv benchmark = ImageBenchmarkRunEnv::real();
    // The model library's catalog rows and the export's clock.
    CatalogLookup catalog = find_catalog_model;
    WorkflowExportEnv workflow_export = WorkflowExportEnv::real();
    // The hosts, resolve option and clocks of the model downloads.
    ModelTransferEnv model_transfer = ModelTransferEnv::product();

    static HandoffLaunchEnv default_handoff_launch_env();
};

// `assess_image_readiness` and `prepare_image_install_handoff` (synchronous),
// `launch_official_comfyui_handoff`, `probe_comfyui_runtime`,
// `prepare_comfyui_image_benchmark`, `start_comfyui_image_benchmark` and
// `cancel_pending_comfyui_image_benchmark` (asynchronous),
// `get_comfyui_image_benchmark` and `get_comfyui_model_catalog` (synchronous),
// and the model library's commands: `inspect_comfyui_model_library`,
// `prepare_comfyui_model_install`, `start_comfyui_model_install`,
// `verify_comfyui_catalog_model`,
// `remove_comfyui_catalog_model` and `export_comfyui_workflow_pack`
// (asynchronous), `get_comfyui_model_download` and
// `cancel_comfyui_model_download` (synchronous).
Result<void> register_image_commands(CommandTable& table, const Composition& composition,
                                     ImageCommandSettings settings = {});

} // namespace kelvanor
