#pragma once
// The display controllers of the scan on Linux, from the PCI devices in sys
// and the names `lspci` gives them, as "|" lines:
//   name|memory bytes|driver version|driver date|device id|provider
#include "platform/probe_env.hpp"

#include <optional>
#include <string>

namespace kelvanor {

// One line per display controller (PCI class 03) in PCI address order, named
// with `lspci -Dvmm` when it answers; nothing when there is none.
std::optional<std::string> video_controller_lines(const ProbeEnv& env);

} // namespace kelvanor
