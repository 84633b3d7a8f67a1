#pragma once
// The image readiness rating, the installer hand-off plan and its launch,
// the probe of a ComfyUI runtime on a loopback port and the benchmark preflight.
#include "command/command_table.hpp"
#include "image/image_install_handoff.hpp"

namespace kelvanor {

struct ImageCommandSettings {
    // The launch's own rescan and the opener of the fixed installer address.
    HandoffLaunchEnv handoff = default_handoff_launch_env();

    static HandoffLaunchEnv default_handoff_launch_env();
};

// `assess_image_readiness` and `prepare_image_install_handoff` (synchronous),
// `launch_official_comfyui_handoff`, `probe_comfyui_runtime` and
// `prepare_comfyui_image_benchmark` (asynchronous).
void register_image_commands(CommandTable& table, ImageCommandSettings settings = {});

} // namespace kelvanor
