/*
 * Turns the two protocol answers into one PageLayout and answers lookups on it. read_page_layout
 * takes the viewport figures first, then builds the node table, then merges the layout table's
 * boxes and styles into those nodes by index, so the node pass has to come first. Both passes
 * share one Reader, whose flag gathers bad string references until the end. Indexes into the
 * finished node list serve as node identity for the two query functions.
 */
#include "tolvenar/driver/tolvenar_devtools_layout.hpp"

#include "tolvenar/driver/tolvenar_devtools_value.hpp"

#include <algorithm>
#include <charconv>

namespace kelvanor {

namespace {

const auto& member = devtools_member;

constexpr int kElementNode = 1;

// Resolves string indexes for one snapshot. It refers to the snapshot's own table, so the snapshot
// must outlive it. A bad index clears `ok` and yields an empty string instead of stopping the
// pass; nothing sets `ok` back, so one check after all reading is enough.
struct Reader {
    const json& strings;
    bool ok = true;

    // The string at index `at` of the snapshot's table. The browser gives
    // an empty value (a bare `defer`, `hidden`, `alt=""`) and an absent
    // style as -1; any other index outside the table marks the snapshot
    // unreadable.
    std::string text(const json& index) {
        if (index.is_number_integer() && index.get<long long>() == -1) {
            return {};
        }
        // The order matters: the type and sign are tested before the conversion to an unsigned
        // size, where a negative index would turn into a huge one.
        if (!index.is_number_integer() || index.get<long long>() < 0 ||
            index.get<std::size_t>() >= strings.size() ||
            !strings[index.get<std::size_t>()].is_string()) {
            ok = false;
            return {};
        }
        return strings[index.get<std::size_t>()].get<std::string>();
    }
};

// Gives a shared null for a missing entry or a non-array, so the returned reference stays valid.
// Passed to Reader::text, that null marks the snapshot unreadable.
const json& at(const json& list, std::size_t i) {
    static const json none;
    return list.is_array() && i < list.size() ? list[i] : none;
}

bool number(const json& value) {
    return value.is_number();
}

// A computed length such as "0.8px"; 0 for anything else.
double css_pixels(std::string_view text) {
    double value = 0;
    // Parsing stops at the first character outside the number, and what remains must be exactly
    // "px": "0.8px" gives 0.8, while "5%" and "auto" give 0. The negated comparison also turns
    // away NaN.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || std::string_view(end, text.data() + text.size() - end) != "px" ||
        !(value >= 0)) {
        return 0;
    }
    return value;
}

} // namespace

// The first match wins, by exact case. The view points into this node's own string, so it lasts
// only as long as that attribute is unchanged. A bare attribute gives an empty view, not none.
std::optional<std::string_view> LayoutNode::attribute(std::string_view attribute_name) const {
    for (const auto& [name, value] : attributes) {
        if (name == attribute_name) {
            return std::string_view(value);
        }
    }
    return std::nullopt;
}

Judged<PagePoint> read_scroll_offset(const json& metrics) {
    const json& viewport = member(metrics, "cssVisualViewport");
    if (!number(member(viewport, "pageX")) || !number(member(viewport, "pageY"))) {
        return judge_failure(JudgeCode::devtools_message_unreadable);
    }
    return PagePoint{member(viewport, "pageX").get<double>(),
                     member(viewport, "pageY").get<double>()};
}

namespace {

// The snapshot's node table, one entry per node in document order.
Judged<std::vector<LayoutNode>> read_layout_nodes(const json& nodes, Reader& reader) {
    const json& parents = member(nodes, "parentIndex");
    const json& types = member(nodes, "nodeType");
    const json& names = member(nodes, "nodeName");
    const json& backend = member(nodes, "backendNodeId");
    const json& attributes = member(nodes, "attributes");
    if (!parents.is_array() || !types.is_array() || !backend.is_array() ||
        types.size() != parents.size() || backend.size() != parents.size()) {
        return judge_failure(JudgeCode::devtools_message_unreadable);
    }
    std::vector<LayoutNode> out(parents.size());
    for (std::size_t i = 0; i < parents.size(); ++i) {
        LayoutNode& node = out[i];
        const json& parent = parents[i];
        // The size is cast to signed because a parent of -1 would otherwise compare as a huge
        // unsigned number and be refused. The upper bound lets layout_contains index by parent
        // without a check.
        if (!parent.is_number_integer() || !backend[i].is_number_integer() ||
            !types[i].is_number_integer() ||
            parent.get<long long>() >= static_cast<long long>(parents.size())) {
            return judge_failure(JudgeCode::devtools_message_unreadable);
        }
        node.parent = std::max(-1, parent.get<int>());
        node.backend_id = backend[i].get<long long>();
        node.element = types[i].get<int>() == kElementNode;
        // The name list's length isn't compared above; a list that is too short makes this read
        // clear `reader.ok`.
        node.name = reader.text(at(names, i));
        const json& pairs = at(attributes, i);
        if (pairs.is_array()) {
            // Names and values alternate in one flat list: four entries make two pairs. A node
            // without a list keeps no attributes.
            for (std::size_t a = 0; a + 1 < pairs.size(); a += 2) {
                node.attributes.emplace_back(reader.text(pairs[a]), reader.text(pairs[a + 1]));
            }
        }
    }
    return out;
}

// The snapshot's layout table onto the nodes: their boxes and the styles
// asked for.
Judged<std::vector<LayoutNode>> with_layout_boxes(const json& layout, Reader& reader,
                                                  std::vector<LayoutNode> nodes) {
    const json& node_index = member(layout, "nodeIndex");
    const json& styles = member(layout, "styles");
    const json& bounds = member(layout, "bounds");
    if (!node_index.is_array() || !styles.is_array() || !bounds.is_array() ||
        styles.size() != node_index.size() || bounds.size() != node_index.size()) {
        return judge_failure(JudgeCode::devtools_message_unreadable);
    }
    // A node laid out in several boxes (an inline element across lines)
    // takes them all.
    for (std::size_t i = 0; i < node_index.size(); ++i) {
        const json& index = node_index[i];
        const json& rect = bounds[i];
        if (!index.is_number_integer() || index.get<long long>() < 0 ||
            index.get<std::size_t>() >= nodes.size() || !rect.is_array() || rect.size() != 4 ||
            !std::all_of(rect.begin(), rect.end(), number)) {
            return judge_failure(JudgeCode::devtools_message_unreadable);
        }
        LayoutNode& node = nodes[index.get<std::size_t>()];
        // The browser gives x, y, width and height, and the box keeps edges: [10, 20, 30, 40]
        // becomes left 10, top 20, right 40, bottom 60.
        const PageBox box{rect[0].get<double>(), rect[1].get<double>(),
                          rect[0].get<double>() + rect[2].get<double>(),
                          rect[1].get<double>() + rect[3].get<double>()};
        if (node.box) {
            // The union of both boxes: 10, 20, 40, 60 joined with 0, 60, 25, 80 gives 0, 20, 40,
            // 80.
            node.box = PageBox{std::min(node.box->left, box.left), std::min(node.box->top, box.top),
                               std::max(node.box->right, box.right),
                               std::max(node.box->bottom, box.bottom)};
        } else {
            node.box = box;
        }
        const json& style = styles[i];
        // Styles come in the order DevtoolsPage::layout requests them, so that list and these
        // positions must change together. With several boxes, the last one's styles stay.
        if (style.is_array() && style.size() >= 2) {
            node.overflow_x = reader.text(style[0]);
            node.overflow_y = reader.text(style[1]);
        }
        if (style.is_array() && style.size() >= 3) {
            node.stroke_width = css_pixels(reader.text(style[2]));
        }
    }
    return nodes;
}

} // namespace

Judged<PageLayout> read_page_layout(const json& snapshot, const json& metrics) {
    const json& document = at(member(snapshot, "documents"), 0);
    const json& viewport = member(metrics, "cssVisualViewport");
    const json& content_width = member(member(metrics, "cssContentSize"), "width");
    if (!number(member(viewport, "clientWidth")) || !number(member(viewport, "clientHeight")) ||
        !number(content_width)) {
        return judge_failure(JudgeCode::devtools_message_unreadable);
    }
    const PagePoint scroll = TRY(read_scroll_offset(metrics));
    Reader reader{member(snapshot, "strings")};
    PageLayout out;
    out.scroll_x = scroll.x;
    out.scroll_y = scroll.y;
    out.visible_width = member(viewport, "clientWidth").get<double>();
    out.visible_height = member(viewport, "clientHeight").get<double>();
    out.content_width = content_width.get<double>();
    std::vector<LayoutNode> nodes = TRY(read_layout_nodes(member(document, "nodes"), reader));
    out.nodes = TRY(with_layout_boxes(member(document, "layout"), reader, std::move(nodes)));
    // Checked only after both passes, since either may have met a bad string index and carried on.
    if (!reader.ok) {
        return judge_failure(JudgeCode::devtools_message_unreadable);
    }
    return out;
}

std::optional<std::size_t> layout_node_of(const PageLayout& layout, long long backend_id) {
    for (std::size_t i = 0; i < layout.nodes.size(); ++i) {
        if (layout.nodes[i].backend_id == backend_id) {
            return i;
        }
    }
    return std::nullopt;
}

// Climbs from `inner` towards the root: with parents -1, 0, 1, node 2 visits 1 and then 0, so 0
// contains 2 but 2 does not contain 0. `inner` must be a valid index, as it is used unchecked.
bool layout_contains(const PageLayout& layout, std::size_t outer, std::size_t inner) {
    // Bounded by the node count: a snapshot whose parents loop ends too.
    int i = static_cast<int>(inner);
    for (std::size_t steps = 0; i >= 0 && steps <= layout.nodes.size(); ++steps) {
        if (static_cast<std::size_t>(i) == outer) {
            return true;
        }
        i = layout.nodes[static_cast<std::size_t>(i)].parent;
    }
    return false;
}

} // namespace kelvanor
