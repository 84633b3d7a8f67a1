#pragma once
// The layout of a page as the driver reads it in one protocol call
// (`DOMSnapshot.captureSnapshot` beside `Page.getLayoutMetrics`): every node
// of the top document with its box and the overflow that may cut its
// descendants, and the viewport a player sees. Nothing here is read inside
// the page, so nothing the page redefines (getBoundingClientRect,
// innerWidth, its URL) takes part.
#include "core/json_reader.hpp"
#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvanor {

// A point in CSS pixels of the viewport the driver set.
struct PagePoint {
    double x = 0;
    double y = 0;
};

// A box in CSS pixels.
struct PageBox {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

struct LayoutNode {
    long long backend_id = 0;
    int parent = -1; // index in PageLayout::nodes, -1 for the document
    bool element = false;
    std::string name; // upper case for HTML elements ("BUTTON")
    std::vector<std::pair<std::string, std::string>> attributes;
    // In document coordinates (the viewport's scroll added back, so a
    // scroll the page makes moves nothing); none when the node is not
    // rendered.
    std::optional<PageBox> box;
    std::string overflow_x = "visible";
    std::string overflow_y = "visible";
    // The computed stroke width of an SVG shape, in its canvas's units (0
    // for what draws no stroke, or when the browser gave none).
    double stroke_width = 0;

    // The attribute's value, or none.
    std::optional<std::string_view> attribute(std::string_view attribute_name) const;
};

struct PageLayout {
    std::vector<LayoutNode> nodes; // document order: a parent before its children
    double scroll_x = 0;
    double scroll_y = 0;
    // The visual viewport, what a player sees of the page (a scroll bar
    // aside).
    double visible_width = 0;
    double visible_height = 0;
    double content_width = 0;
};

// The layout of the top document from the answers of
// `DOMSnapshot.captureSnapshot` (computed styles "overflow-x", "overflow-y",
// "stroke-width")
// and `Page.getLayoutMetrics`; "devtools_message_unreadable" when either is
// not of that form.
Judged<PageLayout> read_page_layout(const json& snapshot, const json& metrics);

// How far the viewport is scrolled, from an answer of
// `Page.getLayoutMetrics`; "devtools_message_unreadable" when it is not of
// that form.
Judged<PagePoint> read_scroll_offset(const json& metrics);

// The index of the node with that backend id, or none.
std::optional<std::size_t> layout_node_of(const PageLayout& layout, long long backend_id);

// True when `inner` is `outer` or one of its descendants.
bool layout_contains(const PageLayout& layout, std::size_t outer, std::size_t inner);

} // namespace kelvanor
