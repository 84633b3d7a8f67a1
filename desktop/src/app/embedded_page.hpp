#pragma once
#include "platform/page_assets.hpp"

namespace kelvanor {

// The page compiled in by the build step from the bundled page folder.
EmbeddedPage embedded_page();

} // namespace kelvanor
