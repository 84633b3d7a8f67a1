#pragma once
// The page's commands for getting models and the runtime: pull with live
// progress, cancel, removal, runtime installs and the install preflight.
#include "command/command_table.hpp"
#include "command/composition.hpp"
#include "ollama/install_preflight.hpp"
#include "ollama/model_pull.hpp"
#include "platform/probe_env.hpp"

#include <functional>

namespace kelvanor {

struct OllamaCommandSettings {
    std::function<ProbeEnv()> probe_env = [] { return ProbeEnv::from_process(); };
    std::function<PreflightProbes()> preflight_probes = [] {
        return PreflightProbes::from_system(ProbeEnv::from_process());
    };
    PullTiming pull_timing;
};

Result<void> register_ollama_commands(CommandTable& table, const Composition& composition,
                                      OllamaCommandSettings settings = {});

} // namespace kelvanor
