#include "tolvenar/driver/tolvenar_browser_scroll.hpp"

#include "tolvenar/checks/tolvenar_browser_game_layout.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace kelvanor {

namespace {

using namespace std::chrono_literals;

// A player turns the wheel a few times at most; a page that will not
// scroll further stays where it is, and the press or the look then finds
// what is out of view.
constexpr int kWheelTurns = 4;
// The browser may animate a wheel's scroll: it has come to rest once two
// reads a moment apart agree.
constexpr int kRestReads = 20;
constexpr auto kRestPause = 25ms;

std::optional<PageBox> union_box(const PageLayout& layout, const std::vector<long long>& ids) {
    std::optional<PageBox> out;
    for (const long long id : ids) {
        const auto node = layout_node_of(layout, id);
        if (!node || !layout.nodes[*node].box) {
            continue;
        }
        const PageBox& box = *layout.nodes[*node].box;
        out = out ? PageBox{std::min(out->left, box.left), std::min(out->top, box.top),
                            std::max(out->right, box.right), std::max(out->bottom, box.bottom)}
                  : box;
    }
    return out;
}

// The scroll once it stopped moving, or as it stands after the reads.
Judged<PagePoint> scroll_at_rest(DevtoolsPage& page, const PagePoint& before) {
    PagePoint last = before;
    bool moved = false;
    for (int read = 0; read < kRestReads; ++read) {
        std::this_thread::sleep_for(kRestPause);
        const PagePoint now = TRY(page.scroll_offset());
        const bool same = now.x == last.x && now.y == last.y;
        if (same && moved) {
            return now;
        }
        moved = moved || !same;
        last = now;
    }
    return last;
}

} // namespace

Judged<PageLayout> scroll_into_view(DevtoolsPage& page, PageLayout layout,
                                    const std::vector<long long>& backend_ids) {
    for (int turn = 0; turn < kWheelTurns; ++turn) {
        const auto box = union_box(layout, backend_ids);
        const double delta = box ? scroll_to_show(layout, *box) : 0;
        if (std::abs(delta) < 1) {
            return layout;
        }
        const PagePoint before{layout.scroll_x, layout.scroll_y};
        TRY(page.wheel({layout.visible_width / 2, layout.visible_height / 2}, delta));
        const PagePoint after = TRY(scroll_at_rest(page, before));
        if (after.x == before.x && after.y == before.y) {
            return layout;
        }
        layout = TRY(page.layout());
    }
    return layout;
}

} // namespace kelvanor
