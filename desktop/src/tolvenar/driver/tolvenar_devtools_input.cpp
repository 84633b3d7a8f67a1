// A player's input, made by the browser itself: every event goes through the
// protocol's Input domain, so the page receives it as trusted, at the point
// given in CSS pixels of the viewport the driver set.
#include "tolvenar/driver/tolvenar_devtools.hpp"
#include "tolvenar/driver/tolvenar_devtools_value.hpp"
#include "tolvenar/driver/tolvenar_person_input.hpp"

#include <cmath>
#include <thread>

namespace kelvanor {

namespace {

const auto& member = devtools_member;

struct KeyCode {
    PlayerKey player_key;
    std::string_view key;
    int windows_code;
    std::string_view text; // what the key types; empty for a key that types nothing
};

// In the order of PlayerKey.
constexpr KeyCode kKeys[] = {
    {PlayerKey::tab, "Tab", 9, ""},
    {PlayerKey::enter, "Enter", 13, "\r"},
    {PlayerKey::arrow_left, "ArrowLeft", 37, ""},
    {PlayerKey::arrow_up, "ArrowUp", 38, ""},
    {PlayerKey::arrow_right, "ArrowRight", 39, ""},
    {PlayerKey::arrow_down, "ArrowDown", 40, ""},
};

constexpr bool keys_in_order() {
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        if (static_cast<std::size_t>(kKeys[i].player_key) != i) {
            return false;
        }
    }
    return true;
}
static_assert(keys_in_order() &&
              std::size(kKeys) == static_cast<std::size_t>(PlayerKey::arrow_down) + 1);

json mouse(std::string_view type, const PagePoint& point, int buttons) {
    json event = {{"type", std::string(type)},
                  {"x", point.x},
                  {"y", point.y},
                  {"buttons", buttons},
                  {"pointerType", "mouse"}};
    if (type != "mouseMoved" || buttons != 0) {
        event["button"] = "left";
    }
    if (type == "mousePressed" || type == "mouseReleased") {
        event["clickCount"] = 1;
    }
    return event;
}

json touch(std::string_view type, const PagePoint* point) {
    json points = json::array();
    if (point != nullptr) {
        points.push_back({{"x", point->x},
                          {"y", point->y},
                          {"id", 0},
                          {"radiusX", kFingerRadiusX},
                          {"radiusY", kFingerRadiusY},
                          {"force", 1}});
    }
    return {{"type", std::string(type)}, {"touchPoints", std::move(points)}};
}

} // namespace

Judged<std::vector<long long>> DevtoolsPage::nodes_at(const std::vector<PagePoint>& points,
                                                      const PagePoint& scroll) {
    std::vector<DevtoolsCall> calls;
    for (const PagePoint& point : points) {
        // The browser's own hit test, at whole pixels of the document as the
        // protocol takes them; an element a pointer looks through
        // (pointer-events: none) is looked through here too.
        calls.push_back({"DOM.getNodeForLocation",
                         {{"x", static_cast<long long>(std::floor(point.x + scroll.x))},
                          {"y", static_cast<long long>(std::floor(point.y + scroll.y))},
                          {"includeUserAgentShadowDOM", false},
                          {"ignorePointerEventsNone", false}}});
    }
    const std::vector<json> answers = TRY(page_calls(calls));
    std::vector<long long> nodes;
    for (const json& answer : answers) {
        const json& node = member(answer, "backendNodeId");
        nodes.push_back(node.is_number_integer() ? node.get<long long>() : 0);
    }
    return nodes;
}

// Each move is awaited before the next: moves sent together reach the page
// merged into one, and a player's drag crosses every cell on its way. The
// press lasts at least as long as a person's (a real wait: the page sees
// the time pass between the press and the release).
Judged<void> DevtoolsPage::mouse_drag(const std::vector<PagePoint>& points) {
    if (points.empty()) {
        return {};
    }
    TRY(page_calls({{"Input.dispatchMouseEvent", mouse("mouseMoved", points.front(), 0)},
                    {"Input.dispatchMouseEvent", mouse("mousePressed", points.front(), 1)}}));
    const auto pressed = Clock::now();
    for (std::size_t i = 1; i < points.size(); ++i) {
        TRY(page_call("Input.dispatchMouseEvent", mouse("mouseMoved", points[i], 1)));
    }
    std::this_thread::sleep_until(pressed + kPressHold);
    TRY(page_call("Input.dispatchMouseEvent", mouse("mouseReleased", points.back(), 0)));
    return {};
}

Judged<void> DevtoolsPage::touch_drag(const std::vector<PagePoint>& points) {
    if (points.empty()) {
        return {};
    }
    TRY(page_call("Input.dispatchTouchEvent", touch("touchStart", &points.front())));
    const auto pressed = Clock::now();
    for (std::size_t i = 1; i < points.size(); ++i) {
        TRY(page_call("Input.dispatchTouchEvent", touch("touchMove", &points[i])));
    }
    std::this_thread::sleep_until(pressed + kPressHold);
    TRY(page_call("Input.dispatchTouchEvent", touch("touchEnd", nullptr)));
    return {};
}

// Each key is held as a person holds one: down, a real wait, up, in order.
Judged<void> DevtoolsPage::press_keys(const std::vector<PlayerKey>& keys) {
    for (const PlayerKey key : keys) {
        const KeyCode* code = &kKeys[static_cast<std::size_t>(key)];
        json down = {{"type", code->text.empty() ? "rawKeyDown" : "keyDown"},
                     {"key", std::string(code->key)},
                     {"code", std::string(code->key)},
                     {"windowsVirtualKeyCode", code->windows_code},
                     {"nativeVirtualKeyCode", code->windows_code}};
        if (!code->text.empty()) {
            down["text"] = std::string(code->text);
            down["unmodifiedText"] = std::string(code->text);
        }
        json up = {{"type", "keyUp"},
                   {"key", std::string(code->key)},
                   {"code", std::string(code->key)},
                   {"windowsVirtualKeyCode", code->windows_code},
                   {"nativeVirtualKeyCode", code->windows_code}};
        TRY(page_call("Input.dispatchKeyEvent", std::move(down)));
        std::this_thread::sleep_for(kKeyHold);
        TRY(page_call("Input.dispatchKeyEvent", std::move(up)));
    }
    return {};
}

// A turn of a mouse's wheel over the page: the browser scrolls what is
// under the pointer as it scrolls a player's page.
Judged<void> DevtoolsPage::wheel(const PagePoint& at, double delta_y) {
    TRY(page_calls({{"Input.dispatchMouseEvent", mouse("mouseMoved", at, 0)},
                    {"Input.dispatchMouseEvent",
                     {{"type", "mouseWheel"},
                      {"x", at.x},
                      {"y", at.y},
                      {"deltaX", 0},
                      {"deltaY", delta_y},
                      {"pointerType", "mouse"}}}}));
    return {};
}

// The select-all chord is held as a person holds it, like every key.
Judged<void> DevtoolsPage::replace_text(std::string_view text) {
    TRY(page_call("Input.dispatchKeyEvent", {{"type", "rawKeyDown"},
                                             {"key", "a"},
                                             {"code", "KeyA"},
                                             {"modifiers", 2},
                                             {"windowsVirtualKeyCode", 65},
                                             {"commands", json::array({"selectAll"})}}));
    std::this_thread::sleep_for(kKeyHold);
    TRY(page_calls({{"Input.dispatchKeyEvent",
                     {{"type", "keyUp"},
                      {"key", "a"},
                      {"code", "KeyA"},
                      {"modifiers", 2},
                      {"windowsVirtualKeyCode", 65}}},
                    {"Input.insertText", {{"text", std::string(text)}}}}));
    return {};
}

} // namespace kelvanor
