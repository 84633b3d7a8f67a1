#pragma once
// The page's commands for the action lane: start (after the native consent),
// status, the request list and the stop; the native approval, rejection and
// execution of a prepared request.
#include "command/command_table.hpp"
#include "command/composition.hpp"
#include "ollama/install_preflight.hpp"
#include "ollama/model_pull.hpp"
#include "ollama/ollama_chat_exchange.hpp"

#include <functional>
#include <memory>

namespace kelvanor {

struct LaneCommandSettings {
    // Where an executed install or benchmark reaches Ollama; read at each call.
    std::function<OllamaChatEnv()> chat_env = [] { return OllamaChatEnv::from_process(); };
    std::function<PreflightProbes()> preflight_probes = [] {
        return PreflightProbes::from_system(ProbeEnv::from_process());
    };
    PullTiming pull_timing;
};

// The lane is the composition's; its receipts go to the composition's ledger.
Result<void> register_lane_commands(CommandTable& table, const Composition& composition,
                                    LaneCommandSettings settings = {});

} // namespace kelvanor
