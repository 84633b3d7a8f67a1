#pragma once
// The repair task's own description: the four regressions it declares, what
// a repair may touch and how it is judged.
#include <string_view>

namespace kelvanor {

extern const std::string_view kMaintenanceTaskDocument;

} // namespace kelvanor
