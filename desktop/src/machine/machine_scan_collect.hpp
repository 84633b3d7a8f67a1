#pragma once
// Builds one MachineScan of the machine the program runs on. Never fails: a
// probe that yields nothing leaves its fields absent or takes its fallback.
#include "core/app_version.hpp"
#include "machine/machine_scan.hpp"
#include "platform/probe_env.hpp"

namespace kelvanor {

// Runs every probe afresh, one program at a time; blocks for as long as they
// run (each under the env's limit).
MachineScan collect_machine_scan(const ProbeEnv& env);

} // namespace kelvanor
