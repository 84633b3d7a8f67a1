#pragma once
// A player scrolls to what lies below the fold before pressing it or
// looking at it: the page's own scroll, turned with the wheel over the page,
// so a page sees the scroll a player's browser makes.
#include "tolvenar/driver/tolvenar_devtools.hpp"

#include <vector>

namespace kelvanor {

// Scrolls until the nodes with these backend ids are in view together (as
// far as the page scrolls) and answers the layout read once the scroll has
// come to rest; `layout` itself when they already were. Node indexes of the
// old layout do not hold in the new one: find the nodes again by backend id.
Judged<PageLayout> scroll_into_view(DevtoolsPage& page, PageLayout layout,
                                    const std::vector<long long>& backend_ids);

} // namespace kelvanor
