#pragma once
// The program's log is standard error. A site that catches a fault and goes
// on writes one line there, so a swallowed fault leaves a trace. The text is
// the site's own fixed text: never a secret, a path or outside input.
#include <string_view>

namespace kelvanor {

// Writes "kelvanor: <text>" and a line feed in one write; never throws and
// never allocates, so it is safe inside any handler.
void log_fault(std::string_view site_text) noexcept;

} // namespace kelvanor
