#include "tolvenar/checks/tolvenar_browser_game_layout.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace kelvanor {
namespace {

constexpr LayoutCodes kCodes{.overflow = JudgeCode::horizontal_overflow,
                             .clipped = JudgeCode::board_clipped,
                             .landscape = JudgeCode::landscape_clipped,
                             .missing = JudgeCode::board_not_visible};

// The code a check failed with, or the empty text when it passed.
std::string_view refusal_word(const Judged<void>& checked) {
    return checked ? std::string_view() : judge_code_word(checked.error().code);
}

// A phone page as the driver reads it: the document, html, body, the board
// with three cells in a row, and the reset button below the board.
struct Page {
    PageLayout layout;
    std::size_t html, body, board, cell, reset;

    std::size_t add(int parent, std::string name,
                    std::vector<std::pair<std::string, std::string>> attributes,
                    std::optional<PageBox> box) {
        LayoutNode node;
        node.backend_id = static_cast<long long>(layout.nodes.size()) + 100;
        node.parent = parent;
        node.element = parent >= 0;
        node.name = std::move(name);
        node.attributes = std::move(attributes);
        node.box = box;
        layout.nodes.push_back(std::move(node));
        return layout.nodes.size() - 1;
    }

    Page() {
        layout.visible_width = 390;
        layout.visible_height = 844;
        layout.content_width = 390;
        const auto document = add(-1, "#document", {}, std::nullopt);
        html = add(static_cast<int>(document), "HTML", {}, PageBox{0, 0, 390, 900});
        body = add(static_cast<int>(html), "BODY", {}, PageBox{0, 0, 390, 900});
        board = add(static_cast<int>(body), "DIV", {{"id", "vodavoDizuBoard"}},
                    PageBox{10, 10, 370, 370});
        for (int c = 0; c < 3; ++c) {
            const auto at = add(static_cast<int>(board), "BUTTON",
                                {{"data-cell", std::to_string(c)},
                                 {"data-row", "0"},
                                 {"data-column", std::to_string(c)}},
                                PageBox{10.0 + 120 * c, 10, 130.0 + 120 * c, 130});
            cell = c == 0 ? at : cell;
        }
        reset =
            add(static_cast<int>(body), "BUTTON", {{"id", "resetBtn"}}, PageBox{10, 400, 370, 444});
    }
    LayoutNode& operator[](std::size_t i) { return layout.nodes[i]; }
};

const BrowserViewport kPortrait{"android-portrait", 390, 844};
const BrowserViewport kLandscape{"android-landscape", 844, 390};

// The board as an <svg> of 90 units a side that clips its overflow, its
// first cell a <rect> with a stroke `stroke` units wide whose box reaches
// `out` pixels past the canvas's left edge.
void svg_board(Page& p, double stroke, double out) {
    p[p.board].name = "svg";
    p[p.board].attributes.emplace_back("viewBox", "0 0 90 90");
    p[p.board].overflow_x = "hidden";
    p[p.board].overflow_y = "hidden";
    p[p.cell].name = "rect";
    p[p.cell].stroke_width = stroke;
    p[p.cell].box->left = p[p.board].box->left - out;
}

// Every part of the board a player sees whole, beside each way to lose
// one: the board's own box may fit while a cell or a control does not.
TEST(BoardLayout, EveryCellAndControlMustBeSeenWhole) {
    struct Case {
        const char* name;
        BrowserViewport viewport;
        std::function<void(Page&)> change;
        const char* code;
    };
    const Case cases[] = {
        {"the plain page", kPortrait, [](Page&) {}, ""},
        {"a document wider than the window", kPortrait,
         [](Page& p) { p.layout.content_width = 393; }, "horizontal_overflow"},
        {"no board drawn", kPortrait, [](Page& p) { p[p.board].box.reset(); }, "board_not_visible"},
        {"a cell past the width", kPortrait, [](Page& p) { p[p.cell].box->right = 392; },
         "board_clipped"},
        {"a cell not drawn", kPortrait, [](Page& p) { p[p.cell].box.reset(); }, "board_clipped"},
        {"a control past the width", kPortrait, [](Page& p) { p[p.reset].box->left = -3; },
         "board_clipped"},
        // The input checks name a control that is not drawn.
        {"a control not drawn", kPortrait, [](Page& p) { p[p.reset].box.reset(); }, ""},
        {"a cell out of the board, drawn", kPortrait, [](Page& p) { p[p.cell].box->bottom = 380; },
         ""},
        {"... hidden by the board's overflow-x", kPortrait,
         [](Page& p) {
             p[p.cell].box->left = 5;
             p[p.board].overflow_x = "hidden";
         },
         "board_clipped"},
        {"... hidden by the board's overflow-y", kPortrait,
         [](Page& p) {
             p[p.cell].box->bottom = 380;
             p[p.board].overflow_y = "auto";
         },
         "board_clipped"},
        // The body's overflow goes to the viewport while the root's is
        // visible; the body then clips nothing itself.
        {"a short body that clips, its overflow the viewport's", kPortrait,
         [](Page& p) {
             p[p.body].box->bottom = 200;
             p[p.body].overflow_x = "hidden";
             p[p.body].overflow_y = "auto";
         },
         ""},
        {"... and the root's overflow its own", kPortrait,
         [](Page& p) {
             p[p.body].box->bottom = 200;
             p[p.body].overflow_x = "hidden";
             p[p.body].overflow_y = "auto";
             p[p.html].overflow_x = "hidden";
         },
         "board_clipped"},
        {"a control below the height, upright", kPortrait,
         [](Page& p) {
             *p[p.reset].box = {10, 900, 370, 944};
         },
         ""},
        {"... where the viewport cannot scroll", kPortrait,
         [](Page& p) {
             *p[p.reset].box = {10, 900, 370, 944};
             p[p.html].overflow_y = "hidden";
         },
         "board_clipped"},
        // A player scrolls to a control below the fold; the board itself
        // must fit the screen.
        {"a control below the landscape height", kLandscape, [](Page&) {}, ""},
        {"a board taller than the landscape height", kLandscape,
         [](Page& p) { p[p.board].box->bottom = 405; }, "landscape_clipped"},
        {"a board taller than the portrait height", kPortrait,
         [](Page& p) { p[p.board].box->bottom = 860; }, "board_clipped"},
        {"a board below the fold that fits", kLandscape,
         [](Page& p) {
             *p[p.board].box = {10, 300, 370, 660};
             for (std::size_t c = p.cell; c < p.cell + 3; ++c) {
                 p[c].box->top += 290;
                 p[c].box->bottom += 290;
             }
         },
         ""},
        // An <svg> clips its own canvas (90 units over 360 pixels here):
        // the outer half of a cell's stroke at its edge is cut with nothing
        // a player needs.
        {"an SVG cell's stroke half out of its canvas", kPortrait,
         [](Page& p) { svg_board(p, 0.8, 1.6); }, ""},
        {"... a stroke's width further out", kPortrait, [](Page& p) { svg_board(p, 0.8, 4.8); },
         "board_clipped"},
        {"... without a stroke", kPortrait, [](Page& p) { svg_board(p, 0, 1.6); }, "board_clipped"},
        {"... in a clipping <div> rather than an <svg>", kPortrait,
         [](Page& p) {
             svg_board(p, 0.8, 1.6);
             p[p.board].name = "DIV";
         },
         "board_clipped"},
    };
    for (const Case& c : cases) {
        Page page;
        c.change(page);
        EXPECT_EQ(refusal_word(check_page_layout(page.layout, c.viewport, kCodes)), c.code)
            << c.name;
    }
}

TEST(BoardLayout, APlayerScrollsWhatIsOutOfViewToTheMiddle) {
    Page page;
    page.layout.visible_height = 390;
    page.layout.scroll_y = 0;
    struct Case {
        const char* name;
        double scroll_y;
        PageBox box;
        double scroll;
    };
    const Case cases[] = {
        {"in view", 0, {10, 10, 370, 370}, 0},
        {"below the fold, centred", 0, {10, 500, 370, 550}, 500 - 170},
        {"above, after a scroll down", 400, {10, 100, 370, 150}, 100 - 170 - 400},
        {"taller than the view: its top at the top", 0, {10, 500, 370, 1000}, 500},
    };
    for (const Case& c : cases) {
        page.layout.scroll_y = c.scroll_y;
        EXPECT_DOUBLE_EQ(scroll_to_show(page.layout, c.box), c.scroll) << c.name;
    }
}

TEST(BoardLayout, APressIsWhereAPlayerSeesTheControlAndReachesTheControlOnly) {
    Page page;
    page.layout.scroll_y = 100;
    page[page.reset].box = PageBox{10, 400, 370, 440};
    auto point = press_point(page.layout, page.reset, {});
    ASSERT_TRUE(point.has_value()) << point.error();
    EXPECT_DOUBLE_EQ(point->x, 190);
    EXPECT_DOUBLE_EQ(point->y, 320); // the scroll taken off
    // Off the centre by fractions of the half box.
    point = press_point(page.layout, page.reset, {-0.25, 0.4});
    ASSERT_TRUE(point.has_value()) << point.error();
    EXPECT_DOUBLE_EQ(point->x, 145);
    EXPECT_DOUBLE_EQ(point->y, 328);
    page.layout.scroll_y = -500;
    EXPECT_EQ(press_point(page.layout, page.reset, {}).error().code,
              JudgeCode::control_outside_viewport);
    page[page.reset].box.reset();
    EXPECT_EQ(press_point(page.layout, page.reset, {}).error().code,
              JudgeCode::control_not_rendered);

    // The browser's hit test: the control, a node inside it, or anything
    // else (a layer above it, its parent, nothing).
    const long long text =
        page.layout.nodes[page.add(static_cast<int>(page.reset), "#text", {}, std::nullopt)]
            .backend_id;
    EXPECT_EQ(refusal_word(check_hit(page.layout, page.reset, page[page.reset].backend_id)), "");
    EXPECT_EQ(refusal_word(check_hit(page.layout, page.reset, text)), "");
    const long long layer =
        page[page.add(static_cast<int>(page.body), "DIV", {}, PageBox{})].backend_id;
    EXPECT_EQ(refusal_word(check_hit(page.layout, page.reset, layer)), "control_covered");
    EXPECT_EQ(refusal_word(check_hit(page.layout, page.reset, page[page.body].backend_id)),
              "control_covered");
    EXPECT_EQ(refusal_word(check_hit(page.layout, page.reset, 0)), "control_covered");
}

} // namespace
} // namespace kelvanor
