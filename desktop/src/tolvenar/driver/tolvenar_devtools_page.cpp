#include "core/base64.hpp"
#include "tolvenar/driver/tolvenar_devtools.hpp"
#include "tolvenar/driver/tolvenar_devtools_page_state.hpp"
#include "tolvenar/driver/tolvenar_devtools_value.hpp"
#include "tolvenar/driver/tolvenar_value_copier.hpp"

#include <algorithm>
#include <utility>
#include <variant>

namespace kelvanor {

namespace {

const auto& member = devtools_member;
const auto& text_member = devtools_text;

constexpr std::string_view kObjectGroup = "tolvenar-evaluator";
constexpr std::chrono::seconds kPageCallLimit{20};
constexpr std::string_view kNextFrame =
    "new Promise(function (done) { requestAnimationFrame(function () { done(0); }); })";
// A value larger than this many objects is no snapshot of a 9 by 9 board.
constexpr std::size_t kValueObjectCap = 4096;

// Whether a call's answer comes with the browser's preview of its members.
enum class Preview { none, members };

json copier_call(const std::string& copier_id, json arguments, Preview preview) {
    json call = {{"objectId", copier_id},
                 {"functionDeclaration", std::string(kCallValueCopier)},
                 {"arguments", std::move(arguments)},
                 {"objectGroup", kObjectGroup},
                 {"silent", true}};
    if (preview == Preview::members) {
        call["generatePreview"] = true;
    }
    return call;
}

// The copied objects, level after level (a node's children come after it),
// as one value built from the last object back.
ordered_json built_value(std::vector<CopiedObject> nodes) {
    std::vector<std::size_t> first_child(nodes.size());
    for (std::size_t i = 0, next = 1; i < nodes.size(); ++i) {
        first_child[i] = next;
        for (const CopiedMember& m : nodes[i].members) {
            next += m.scalar ? 0 : 1;
        }
    }
    std::vector<ordered_json> built(nodes.size());
    for (std::size_t i = nodes.size(); i-- > 0;) {
        CopiedObject& node = nodes[i];
        ordered_json value = node.array ? ordered_json::array() : ordered_json::object();
        std::size_t child = first_child[i];
        for (CopiedMember& m : node.members) {
            ordered_json item = m.scalar ? std::move(*m.scalar) : std::move(built[child++]);
            if (node.array) {
                value.push_back(std::move(item));
            } else {
                value[m.name] = std::move(item);
            }
        }
        built[i] = std::move(value);
    }
    return std::move(built[0]);
}

} // namespace

DevtoolsPage::DevtoolsPage(std::unique_ptr<State> state) : state_(std::move(state)) {}
DevtoolsPage::DevtoolsPage(DevtoolsPage&&) noexcept = default;
DevtoolsPage& DevtoolsPage::operator=(DevtoolsPage&&) noexcept = default;
DevtoolsPage::~DevtoolsPage() = default;

Judged<json> DevtoolsPage::page_call(std::string_view method, json params) {
    std::vector<json> answers = TRY(page_calls({{method, std::move(params)}}));
    return std::move(answers[0]);
}

Judged<std::string> DevtoolsPage::copier() {
    State& s = *state_;
    if (s.copier.empty()) {
        // The document's own members are listed with its private fields;
        // only the one of this page's name, defined once, is the copier.
        const json listed = TRY(page_call(
            "Runtime.getProperties", {{"objectId", s.main_document}, {"ownProperties", true}}));
        int found = 0;
        for (const json& field : member(listed, "privateProperties")) {
            const json& value = member(field, "value");
            if (text_member(field, "name") == "#" + s.copier_name &&
                text_member(value, "type") == "function") {
                s.copier = text_member(value, "objectId");
                found += 1;
            }
        }
        if (found != 1 || s.copier.empty()) {
            s.copier.clear();
            return judge_failure(JudgeCode::evaluator_script_failed);
        }
    }
    return s.copier;
}

Judged<json> DevtoolsPage::on_main_document(std::string_view expression) {
    // A function of the driver's own, called on the document, runs in the
    // page's main world exactly as the expression would at its top level
    // (the page's globals are in scope), and never in another document.
    return page_call(
        "Runtime.callFunctionOn",
        {{"objectId", state_->main_document},
         {"functionDeclaration", "function () { return (" + std::string(expression) + "\n); }"},
         {"objectGroup", kObjectGroup},
         {"silent", true}});
}

Judged<std::vector<json>> DevtoolsPage::page_calls(const std::vector<DevtoolsCall>& calls) {
    State& s = *state_;
    // A page whose scripts never yield answers nothing more: its calls end
    // well before the run's deadline, which leaves time to show whether the
    // page or the browser was at fault.
    auto answers = s.watched(s.connection->call_all(
        calls, s.session, std::min(s.deadline, Clock::now() + kPageCallLimit)));
    s.absorb_queued();
    // A page that navigated itself leaves the driver's handles on a
    // document that is gone: the calls on them fail as the page's doing,
    // whatever they answered, so the answer is judged here rather than
    // passed up with TRY.
    if ((answers || answers.error().code == JudgeCode::devtools_command_failed) &&
        s.navigated_away()) {
        return judge_failure(JudgeCode::page_navigated);
    }
    return answers;
}

Judged<std::vector<json>> DevtoolsPage::level_members(const json& handed) {
    std::vector<json> kids;
    if (text_member(handed, "type") == "undefined") {
        return kids;
    }
    // The preview lists each member's type and subtype, enough to tell a
    // plain object from a proxy; a level with more members than a preview
    // holds is listed in full.
    const json& preview = member(handed, "preview");
    if (preview.is_object() && member(preview, "overflow") == json(false)) {
        for (const json& entry : member(preview, "properties")) {
            if (text_member(entry, "name") != std::to_string(kids.size())) {
                return judge_failure(JudgeCode::devtools_message_unreadable);
            }
            kids.push_back(entry);
        }
        return kids;
    }
    const json listed =
        TRY(page_call("Runtime.getProperties",
                      {{"objectId", text_member(handed, "objectId")}, {"ownProperties", true}}));
    for (const json& property : member(listed, "result")) {
        const std::string name = text_member(property, "name");
        if (name == "length") {
            continue;
        }
        if (name != std::to_string(kids.size())) {
            return judge_failure(JudgeCode::devtools_message_unreadable);
        }
        kids.push_back(member(property, "value"));
    }
    return kids;
}

Judged<ordered_json> DevtoolsPage::copy_remote(const json& remote) {
    State& s = *state_;
    const RemoteSlot root = TRY(remote_slot(remote));
    if (const auto* scalar = std::get_if<ordered_json>(&root)) {
        return *scalar;
    }
    const std::string copier_id = TRY(copier());

    // Level by level: the page's copier reads the level's objects, then the
    // driver classifies their object members over the protocol (a proxy is
    // named here, before anything reads it) and hands the plain ones to the
    // next level. Each level is one round trip: its text and its object
    // members are asked for together.
    std::vector<CopiedObject> nodes;
    bool foreign_prototype = false;
    json step = nullptr;
    std::size_t level_size = 1;
    while (level_size > 0) {
        if (nodes.size() + level_size > kValueObjectCap) {
            return judge_failure(JudgeCode::value_too_large);
        }
        json read = json::array({{{"value", s.copier_token}}, {{"value", step}}});
        if (step.is_null()) {
            read.push_back({{"objectId", std::get<RemoteRef>(root).id}});
        }
        const std::vector<json> answers = TRY(page_calls(
            {{"Runtime.callFunctionOn", copier_call(copier_id, std::move(read), Preview::none)},
             {"Runtime.callFunctionOn",
              copier_call(copier_id,
                          json::array({{{"value", s.copier_token}}, {{"value", "members"}}}),
                          Preview::members)}}));
        const json& text = member(answers[0], "result");
        if (!member(answers[0], "exceptionDetails").is_null() ||
            !member(answers[1], "exceptionDetails").is_null() ||
            text_member(text, "type") != "string") {
            return judge_failure(JudgeCode::evaluator_script_failed);
        }
        const CopiedLevel level = TRY(read_copied_level(text_member(text, "value")));
        const std::vector<json> kids = TRY(level_members(member(answers[1], "result")));
        // The members before the copier's stop are judged first, in order.
        step = json::array();
        for (const CopiedObject& object : level.objects) {
            foreign_prototype = foreign_prototype || !object.own_prototype;
            for (const CopiedMember& m : object.members) {
                if (m.scalar) {
                    continue;
                }
                if (step.size() >= kids.size()) {
                    return judge_failure(JudgeCode::devtools_message_unreadable);
                }
                TRY(described_object_is_array(kids[step.size()]));
                step.push_back(step.size());
            }
            nodes.push_back(object);
        }
        if (level.failure) {
            return judge_failure(*level.failure);
        }
        if (step.size() != kids.size() || level.objects.size() != level_size) {
            return judge_failure(JudgeCode::devtools_message_unreadable);
        }
        level_size = step.size();
    }
    if (s.navigated_away()) {
        return judge_failure(JudgeCode::page_navigated);
    }
    if (foreign_prototype) {
        return judge_failure(JudgeCode::value_prototype);
    }
    return built_value(std::move(nodes));
}

Judged<PageCall> DevtoolsPage::call_main(std::string_view expression) {
    const json answer = TRY(on_main_document(expression));
    PageCall call;
    if (!member(answer, "exceptionDetails").is_null()) {
        call.threw = true;
        return call;
    }
    const json& remote = member(answer, "result");
    call.returned.handle = text_member(remote, "objectId");
    call.returned.value = TRY(copy_remote(remote));
    return call;
}

Judged<std::vector<std::string>> DevtoolsPage::own_member_names(std::string_view expression) {
    const json answer = TRY(on_main_document(expression));
    const json& remote = member(answer, "result");
    std::vector<std::string> names;
    if (!member(answer, "exceptionDetails").is_null() || text_member(remote, "type") != "object" ||
        text_member(remote, "subtype") == "null") {
        return names;
    }
    if (text_member(remote, "subtype") == "proxy") {
        return judge_failure(JudgeCode::value_proxy);
    }
    const json props =
        TRY(page_call("Runtime.getProperties",
                      {{"objectId", text_member(remote, "objectId")}, {"ownProperties", true}}));
    for (const json& property : member(props, "result")) {
        if (member(property, "symbol").is_null() && member(property, "enumerable") == json(true)) {
            names.push_back(text_member(property, "name"));
        }
    }
    return names;
}

Judged<std::optional<std::string>> DevtoolsPage::plain_member(const std::string& object,
                                                              const std::string& name) {
    const json listed =
        TRY(page_call("Runtime.getProperties", {{"objectId", object}, {"ownProperties", true}}));
    for (const json& property : member(listed, "result")) {
        if (text_member(property, "name") != name || !member(property, "symbol").is_null()) {
            continue;
        }
        // Only a data member naming an ordinary object or array: the
        // protocol lists a getter, a setter or a proxy without running it.
        const json& value = member(property, "value");
        const std::string subtype = text_member(value, "subtype");
        if (!member(property, "get").is_null() || !member(property, "set").is_null() ||
            text_member(value, "type") != "object" || (!subtype.empty() && subtype != "array") ||
            text_member(value, "objectId").empty()) {
            return std::optional<std::string>();
        }
        return std::optional<std::string>(text_member(value, "objectId"));
    }
    return std::optional<std::string>();
}

Judged<bool> DevtoolsPage::define_member(const PageValue& value,
                                         const std::vector<std::string>& path,
                                         std::string_view name, const ordered_json& data) {
    if (value.handle.empty()) {
        return false;
    }
    std::string object = value.handle;
    for (const std::string& step : path) {
        auto next = TRY(plain_member(object, step));
        if (!next) {
            return false;
        }
        object = std::move(*next);
    }
    const std::string copier_id = TRY(copier());
    const json defined = TRY(page_call(
        "Runtime.callFunctionOn",
        {{"objectId", copier_id},
         {"functionDeclaration", std::string(kCallValueCopier)},
         {"arguments", json::array({{{"value", state_->copier_token}},
                                    {{"value", "define"}},
                                    {{"objectId", object}},
                                    {{"value", json::array({std::string(name), json(data)})}}})},
         {"silent", true}}));
    if (!member(defined, "exceptionDetails").is_null()) {
        return judge_failure(JudgeCode::evaluator_script_failed);
    }
    return true;
}

Judged<ordered_json> DevtoolsPage::copy_again(const PageValue& value) {
    if (value.handle.empty()) {
        return value.value;
    }
    json remote = {{"type", "object"}, {"objectId", value.handle}};
    if (value.value.is_array()) {
        remote["subtype"] = "array";
    }
    return copy_remote(remote);
}

Judged<json> DevtoolsPage::in_evaluator_world(std::string_view expression) {
    const json answer = TRY(page_call("Runtime.evaluate", {{"expression", std::string(expression)},
                                                           {"contextId", state_->evaluator_context},
                                                           {"returnByValue", true},
                                                           {"awaitPromise", true},
                                                           {"silent", true}}));
    if (!member(answer, "exceptionDetails").is_null()) {
        return judge_failure(JudgeCode::evaluator_script_failed);
    }
    return member(member(answer, "result"), "value");
}

Judged<PageLayout> DevtoolsPage::layout() {
    const std::vector<json> answers = TRY(page_calls(
        {{"DOMSnapshot.captureSnapshot",
          {{"computedStyles", json::array({"overflow-x", "overflow-y", "stroke-width"})}}},
         {"Page.getLayoutMetrics", json::object()}}));
    return read_page_layout(answers[0], answers[1]);
}

Judged<PagePoint> DevtoolsPage::scroll_offset() {
    return read_scroll_offset(TRY(page_call("Page.getLayoutMetrics", json::object())));
}

Judged<std::vector<std::string>> DevtoolsPage::page_errors() {
    // The errors the page threw are read from the copier, which listened
    // from before the page's first script. A rejection no handler took is
    // dispatched to no listener when it came from one of the page's own
    // files (their errors are muted for a file page): only the runtime's
    // domain tells of it, replaying what it kept when enabled. It is
    // enabled for that moment only, after the checks: the replay formats
    // the stacks of the errors the page logged, and while enabled the
    // domain would format every one it logs. Disabling it drops every
    // handle the driver held, so the document and the copier are found
    // again.
    State& s = *state_;
    s.rejections.clear();
    s.main_context = json();
    s.runtime_enabled = true;
    auto replayed = page_calls({{"Runtime.enable", json::object()}});
    s.runtime_enabled = false;
    TRY(std::move(replayed));
    TRY(page_call("Runtime.disable", json::object()));
    TRY(hold_main_document());
    const std::string copier_id = TRY(copier());
    const json answer = TRY(page_call(
        "Runtime.callFunctionOn",
        {{"objectId", copier_id},
         {"functionDeclaration", std::string(kCallValueCopier)},
         {"arguments", json::array({{{"value", state_->copier_token}}, {{"value", "errors"}}})},
         {"returnByValue", true},
         {"silent", true}}));
    const json& result = member(answer, "result");
    if (!member(answer, "exceptionDetails").is_null() || text_member(result, "type") != "string") {
        return judge_failure(JudgeCode::evaluator_script_failed);
    }
    auto listed = parse_json_strict(text_member(result, "value"));
    if (!listed || !listed->is_array()) {
        return judge_failure(JudgeCode::devtools_message_unreadable);
    }
    std::vector<std::string> errors = s.rejections;
    for (const json& message : *listed) {
        errors.push_back(message.is_string() && !message.get<std::string>().empty()
                             ? message.get<std::string>()
                             : std::string("page_error"));
    }
    return errors;
}

Judged<std::optional<std::string>> DevtoolsPage::dom() {
    const json document = TRY(page_call("DOM.getDocument", {{"depth", 0}}));
    const json outer = TRY(
        page_call("DOM.getOuterHTML", {{"nodeId", member(member(document, "root"), "nodeId")}}));
    std::string text = text_member(outer, "outerHTML");
    if (text.size() > kDevtoolsDomCap) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(std::move(text));
}

Judged<std::string> DevtoolsPage::screenshot() {
    return capture({{"format", "png"}});
}

Judged<std::string> DevtoolsPage::screenshot(const PageBox& clip) {
    // Read once, here, and thrown away: encoding speed over size.
    return capture({{"format", "png"},
                    {"optimizeForSpeed", true},
                    {"clip",
                     {{"x", clip.left},
                      {"y", clip.top},
                      {"width", clip.right - clip.left},
                      {"height", clip.bottom - clip.top},
                      {"scale", 1}}}});
}

Judged<std::string> DevtoolsPage::capture(const json& params) {
    // Some browsers refuse a capture until the page has drawn a frame, and
    // now and then refuse one under load: each try waits for a frame first.
    constexpr int kTries = 4;
    json shot;
    for (int attempt = 1;; ++attempt) {
        TRY(in_evaluator_world(kNextFrame));
        auto taken = page_call("Page.captureScreenshot", params);
        if (taken || taken.error().code != JudgeCode::devtools_command_failed) {
            shot = TRY(std::move(taken));
            break;
        }
        if (attempt == kTries) {
            return judge_failure(JudgeCode::screenshot_refused);
        }
    }
    auto png = base64_decode(text_member(shot, "data"));
    if (!png) {
        return judge_failure(JudgeCode::screenshot_unreadable);
    }
    return std::move(*png);
}

Judged<void> DevtoolsPage::advance_clock(std::chrono::milliseconds span,
                                         std::chrono::milliseconds real_limit) {
    State& s = *state_;
    s.clock_expired = false;
    TRY(page_call("Emulation.setVirtualTimePolicy",
                  {{"policy", "advance"}, {"budget", static_cast<double>(span.count())}}));
    return absorb_until([&s] { return s.clock_expired; },
                        std::min(s.deadline, Clock::now() + real_limit),
                        {JudgeCode::page_clock_stalled, Culprit::game, {}});
}

Judged<void> DevtoolsPage::absorb_until(const std::function<bool()>& done, Clock::time_point limit,
                                        JudgeFailure on_limit) {
    State& s = *state_;
    while (!done()) {
        if (s.navigated_away()) {
            return judge_failure(JudgeCode::page_navigated);
        }
        auto event = s.connection->next_event(s.session, limit);
        if (!event && event.error().code == JudgeCode::browser_timeout && limit < s.deadline) {
            return std::unexpected(std::move(on_limit));
        }
        s.absorb(TRY(s.watched(std::move(event))));
    }
    return {};
}

Judged<void> DevtoolsPage::reload(std::chrono::milliseconds load_budget) {
    State& s = *state_;
    s.document = on_reload(s.document);
    TRY(page_call("Page.reload", json::object()));
    return settle_loaded(std::min(s.deadline, Clock::now() + load_budget));
}

Judged<void> DevtoolsPage::hold_main_document() {
    State& s = *state_;
    // The top frame's main world is the one an evaluation without a
    // context reaches; its document is held from now on, and the copier
    // is looked for on it again.
    s.copier.clear();
    const json document =
        TRY(page_call("Runtime.evaluate", {{"expression", "document"}, {"silent", true}}));
    s.main_document = text_member(member(document, "result"), "objectId");
    if (s.main_document.empty() || !member(document, "exceptionDetails").is_null()) {
        return judge_failure(JudgeCode::devtools_message_unreadable);
    }
    return {};
}

Judged<void> DevtoolsPage::settle_loaded(Clock::time_point load_limit) {
    State& s = *state_;
    // A load that does not end in its budget: the page's scripts may hold
    // it, or the machine may be slow.
    TRY(absorb_until([&s] { return s.document == PageDocument::loaded; }, load_limit,
                     {JudgeCode::page_load_missing, Culprit::unproven, {}}));
    TRY(hold_main_document());
    const json world = TRY(
        page_call("Page.createIsolatedWorld", {{"frameId", s.frame}, {"worldName", "tolvenar"}}));
    const json& context = member(world, "executionContextId");
    if (!context.is_number_integer()) {
        return judge_failure(JudgeCode::devtools_message_unreadable);
    }
    s.evaluator_context = context.get<long long>();
    // The page's own load handlers and the timers they set at once run
    // before anything is asked of it.
    TRY(in_evaluator_world("new Promise(function (r) { setTimeout(r, 0); })"));
    return {};
}

Judged<void> DevtoolsPage::close() {
    State& s = *state_;
    // Disposing of the page's context closes the page with it and drops
    // whatever it stored.
    TRY(s.watched(s.connection->call("Target.disposeBrowserContext",
                                     {{"browserContextId", s.browser_context}}, "", s.deadline)));
    s.connection->forget_session(s.session);
    return {};
}

} // namespace kelvanor
