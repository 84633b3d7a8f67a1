#include "tolvenar/checks/tolvenar_browser_game_layout.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace kelvanor {

namespace {

constexpr double kEdgeSlack = 1;
constexpr double kWidthSlack = 2;

bool clips(std::string_view overflow) {
    return overflow != "visible" && !overflow.empty();
}

bool visible_both(const LayoutNode& node) {
    return !clips(node.overflow_x) && !clips(node.overflow_y);
}

// The root element, and the element whose overflow the viewport takes
// instead of clipping itself (the root's, or the body's when the root's is
// visible both ways).
struct Viewport {
    std::optional<std::size_t> root;
    std::optional<std::size_t> propagated;
};

Viewport viewport_of(const PageLayout& layout) {
    Viewport out;
    for (std::size_t i = 0; i < layout.nodes.size(); ++i) {
        const LayoutNode& node = layout.nodes[i];
        if (!node.element) {
            continue;
        }
        if (!out.root && node.parent >= 0 &&
            !layout.nodes[static_cast<std::size_t>(node.parent)].element) {
            out.root = i;
            out.propagated = i;
            if (!visible_both(node)) {
                return out;
            }
        } else if (out.root && node.parent == static_cast<int>(*out.root) && node.name == "BODY") {
            out.propagated = i;
            return out;
        }
    }
    return out;
}

// The widest stroke of `part` and what it holds: an SVG shape's box takes
// its stroke in, half of it outside the shape.
double widest_stroke(const PageLayout& layout, std::size_t part) {
    double widest = layout.nodes[part].stroke_width;
    for (std::size_t i = part + 1; i < layout.nodes.size() && layout_contains(layout, part, i);
         ++i) {
        widest = std::max(widest, layout.nodes[i].stroke_width);
    }
    return widest;
}

// CSS pixels per unit of an <svg>'s own coordinates: its box over its
// viewBox (as the default "meet" fits it), 1 without one.
double svg_scale(const LayoutNode& svg) {
    const auto view_box = svg.attribute("viewBox");
    double values[4] = {0, 0, 0, 0};
    std::size_t found = 0;
    if (view_box) {
        const char* at = view_box->data();
        const char* end = at + view_box->size();
        while (found < 4 && at < end) {
            while (at < end && (*at == ' ' || *at == ',' || *at == '\t' || *at == '\n')) {
                ++at;
            }
            const auto [next, error] = std::from_chars(at, end, values[found]);
            if (error != std::errc()) {
                break;
            }
            at = next;
            ++found;
        }
    }
    if (found != 4 || !(values[2] > 0) || !(values[3] > 0) || !svg.box) {
        return 1;
    }
    return std::min((svg.box->right - svg.box->left) / values[2],
                    (svg.box->bottom - svg.box->top) / values[3]);
}

// True when an ancestor that clips its overflow leaves part of `box` out.
// An <svg> clips its own canvas: the outer half of a stroke at its edge is
// cut there with nothing a player needs, so that half is not counted.
bool cut_by_ancestor(const PageLayout& layout, std::size_t part, const Viewport& viewport) {
    const PageBox& box = *layout.nodes[part].box;
    int i = layout.nodes[part].parent;
    for (std::size_t steps = 0; i >= 0 && steps <= layout.nodes.size(); ++steps) {
        const std::size_t at = static_cast<std::size_t>(i);
        const LayoutNode& node = layout.nodes[at];
        i = node.parent;
        // The viewport's own overflow is judged against the viewport.
        if (!node.element || !node.box || at == viewport.root || at == viewport.propagated) {
            continue;
        }
        const double slack =
            kEdgeSlack +
            (node.name == "svg" ? widest_stroke(layout, part) * svg_scale(node) / 2 : 0);
        const PageBox& clip = *node.box;
        if (clips(node.overflow_x) &&
            (box.left < clip.left - slack || box.right > clip.right + slack)) {
            return true;
        }
        if (clips(node.overflow_y) &&
            (box.top < clip.top - slack || box.bottom > clip.bottom + slack)) {
            return true;
        }
    }
    return false;
}

std::optional<std::size_t> first_with_id(const PageLayout& layout, std::string_view id) {
    for (std::size_t i = 0; i < layout.nodes.size(); ++i) {
        if (layout.nodes[i].element && layout.nodes[i].attribute("id") == id) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace

BoardParts board_parts(const PageLayout& layout) {
    BoardParts parts;
    parts.board = first_with_id(layout, "vodavoDizuBoard");
    parts.new_game = first_with_id(layout, "newGameBtn");
    parts.reset = first_with_id(layout, "resetBtn");
    parts.seed = first_with_id(layout, "seedInput");
    if (parts.board) {
        for (std::size_t i = *parts.board + 1; i < layout.nodes.size(); ++i) {
            const LayoutNode& node = layout.nodes[i];
            if (node.element && node.attribute("data-cell") &&
                layout_contains(layout, *parts.board, i)) {
                parts.cells.push_back(i);
            }
        }
    }
    return parts;
}

std::optional<std::size_t> board_cell(const PageLayout& layout, const BoardParts& parts,
                                      BoardCell cell) {
    if (!parts.board) {
        return std::nullopt;
    }
    const std::string row = std::to_string(cell.row);
    const std::string column = std::to_string(cell.column);
    for (std::size_t i = *parts.board + 1; i < layout.nodes.size(); ++i) {
        const LayoutNode& node = layout.nodes[i];
        if (node.element && node.attribute("data-row") == row &&
            node.attribute("data-column") == column && layout_contains(layout, *parts.board, i)) {
            return i;
        }
    }
    return std::nullopt;
}

Judged<void> check_page_layout(const PageLayout& layout, const BrowserViewport& viewport,
                               const LayoutCodes& codes) {
    const double width = viewport.width;
    const double height = viewport.height;
    if (layout.content_width > width + kWidthSlack) {
        return judge_failure(codes.overflow);
    }
    const BoardParts parts = board_parts(layout);
    if (!parts.board || !layout.nodes[*parts.board].box) {
        return judge_failure(codes.missing);
    }
    const Viewport view = viewport_of(layout);
    const std::string_view viewport_y =
        view.propagated ? std::string_view(layout.nodes[*view.propagated].overflow_y) : "";
    const bool fixed_height = viewport_y == "hidden" || viewport_y == "clip";
    std::vector<std::size_t> seen = {*parts.board};
    seen.insert(seen.end(), parts.cells.begin(), parts.cells.end());
    for (const auto& control : {parts.new_game, parts.reset, parts.seed}) {
        // A control that is not rendered is not pressed either: the input
        // checks name it.
        if (control && layout.nodes[*control].box) {
            seen.push_back(*control);
        }
    }
    bool below = false;
    for (const std::size_t part : seen) {
        const std::optional<PageBox>& box = layout.nodes[part].box;
        if (!box || box->left < -kEdgeSlack || box->right > width + kEdgeSlack ||
            box->top < -kEdgeSlack || cut_by_ancestor(layout, part, view)) {
            return judge_failure(codes.clipped);
        }
        below = below || box->bottom > height + kEdgeSlack;
    }
    // What lies below the fold a player scrolls to, unless the page keeps
    // the viewport from scrolling; the board itself must fit the screen to
    // be played whole.
    if (below && fixed_height) {
        return judge_failure(codes.clipped);
    }
    const PageBox& board = *layout.nodes[*parts.board].box;
    if (board.bottom - board.top > height + kEdgeSlack) {
        return judge_failure(viewport.label == "android-landscape" ? codes.landscape
                                                                   : codes.clipped);
    }
    return {};
}

double scroll_to_show(const PageLayout& layout, const PageBox& box) {
    const double top = layout.scroll_y;
    const double bottom = layout.scroll_y + layout.visible_height;
    if (box.top >= top - kEdgeSlack && box.bottom <= bottom + kEdgeSlack) {
        return 0;
    }
    // Centred when it fits, its top at the top when it does not.
    const double room = layout.visible_height - (box.bottom - box.top);
    const double target = room > 0 ? box.top - room / 2 : box.top;
    return target - top;
}

Judged<PagePoint> press_point(const PageLayout& layout, std::size_t part, PressOffset offset) {
    const std::optional<PageBox>& box = layout.nodes[part].box;
    if (!box) {
        return judge_failure(JudgeCode::control_not_rendered);
    }
    const double half_width = (box->right - box->left) / 2;
    const double half_height = (box->bottom - box->top) / 2;
    const PagePoint point{box->left + half_width * (1 + offset.x) - layout.scroll_x,
                          box->top + half_height * (1 + offset.y) - layout.scroll_y};
    if (point.x < 0 || point.y < 0 || point.x >= layout.visible_width ||
        point.y >= layout.visible_height) {
        return judge_failure(JudgeCode::control_outside_viewport);
    }
    return point;
}

Judged<void> check_hit(const PageLayout& layout, std::size_t part, long long hit) {
    const auto reached = layout_node_of(layout, hit);
    if (hit == 0 || !reached) {
        return judge_failure(JudgeCode::control_covered);
    }
    if (layout_contains(layout, part, *reached)) {
        return {};
    }
    // A press on the board over one of its cells (a decoration, a cell the
    // pointer looks through) still reaches the board's listeners: whether
    // the move happened decides, not the node the press landed on.
    const auto board = board_parts(layout).board;
    if (board && layout_contains(layout, *board, part) &&
        layout_contains(layout, *board, *reached)) {
        return {};
    }
    return judge_failure(JudgeCode::control_covered);
}

} // namespace kelvanor
