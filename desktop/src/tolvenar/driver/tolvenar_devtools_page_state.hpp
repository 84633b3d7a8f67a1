#pragma once
// What the driver knows of one open page: its session, its frame, what its
// events told, its main world's document and the copier it defined.
// Shared by the page's own calls and the browser that opens it.
#include "tolvenar/driver/tolvenar_devtools.hpp"
#include "tolvenar/driver/tolvenar_devtools_value.hpp"
#include "tolvenar/driver/tolvenar_value_copier.hpp"

#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvanor {

// A stream the driver can no longer follow: the browser is killed at the
// end rather than asked to close.
inline bool stream_fault(const JudgeFailure& failure) {
    return failure.code == JudgeCode::page_output_too_large ||
           failure.code == JudgeCode::devtools_message_unreadable ||
           failure.code == JudgeCode::browser_timeout;
}

// Where the top frame's document stands. The driver's own reload and the
// page's own navigation both replace the document; only the first is
// awaited, and once the page has gone elsewhere it stays gone.
enum class PageDocument {
    // Navigated to (or reloaded into), its load not yet fired.
    loading,
    // The driver reloaded it: the old document is there until the top
    // frame's new one arrives, and its load is not the one awaited.
    reloading,
    loaded,
    // The page navigated its top frame itself: the document the checks are
    // about is gone.
    navigated_away,
};

// What the driver's reload, a new document in the top frame and its load
// event each make of the document's stage.
constexpr PageDocument on_reload(PageDocument document) {
    return document == PageDocument::navigated_away ? document : PageDocument::reloading;
}
constexpr PageDocument on_new_document(PageDocument document) {
    return document == PageDocument::reloading ? PageDocument::loading
                                               : PageDocument::navigated_away;
}
constexpr PageDocument on_load_fired(PageDocument document) {
    return document == PageDocument::loading ? PageDocument::loaded : document;
}

struct DevtoolsPage::State {
    DevtoolsConnection* connection;
    std::atomic<bool>* browser_faulted;
    Clock::time_point deadline;
    std::string target;
    // The page's own browser context: storage no other page shares.
    std::string browser_context;
    std::string session;
    std::string frame;
    std::string loader;
    // The main world's document of the page the driver opened: calls into
    // the main world are made on it, so none reaches a document the page
    // navigated to.
    std::string main_document = {};
    long long evaluator_context = 0;
    PageDocument document = PageDocument::loading;
    // While the runtime's domain replays what it kept: the main world's
    // context and the rejections no handler took there. Apart from the
    // document: the replay is asked for on a loaded page, and the page may
    // navigate away during it.
    bool runtime_enabled = false;
    json main_context = {};
    std::vector<std::string> rejections = {};
    // Set when the clock's last advance ran its whole span. Apart from the
    // document: virtual time is the browser's, and its budget ends whatever
    // the page does with its frame.
    bool clock_expired = false;
    // The private field of the document the page's copier was defined as
    // before the page's scripts ran, its remote object once asked for, and
    // the token under which it keeps this driver's levels.
    std::string copier_name;
    std::string copier = {};
    std::string copier_token;

    void absorb(const json& event) {
        if (devtools_text(event, "sessionId") != session) {
            return;
        }
        const std::string method = devtools_text(event, "method");
        const json& params = devtools_member(event, "params");
        if (method == "Runtime.executionContextCreated" && runtime_enabled) {
            const json& context = devtools_member(params, "context");
            const json& aux = devtools_member(context, "auxData");
            if (devtools_text(aux, "frameId") == frame &&
                devtools_member(aux, "isDefault") == json(true)) {
                main_context = devtools_member(context, "id");
            }
        } else if (method == "Runtime.exceptionThrown" && runtime_enabled) {
            const json& details = devtools_member(params, "exceptionDetails");
            const std::string text = devtools_text(details, "text");
            if (!main_context.is_null() &&
                devtools_member(details, "executionContextId") == main_context &&
                text.starts_with("Uncaught (in promise)") &&
                rejections.size() < kCopierErrorsKept) {
                rejections.push_back(text);
            }
        } else if (method == "Page.frameNavigated") {
            // A page that navigates its top frame itself replaces the
            // document the checks are about.
            const json& f = devtools_member(params, "frame");
            if (devtools_member(f, "parentId").is_null() && devtools_text(f, "id") == frame &&
                devtools_text(f, "loaderId") != loader) {
                if (document == PageDocument::reloading) {
                    loader = devtools_text(f, "loaderId");
                }
                document = on_new_document(document);
            }
        } else if (method == "Page.loadEventFired") {
            document = on_load_fired(document);
        } else if (method == "Emulation.virtualTimeBudgetExpired") {
            clock_expired = true;
        }
    }
    // Hands `step` back, marking the browser faulted first when it failed
    // in a way that leaves the stream unreadable.
    template <class T> Judged<T> watched(Judged<T> step) {
        if (!step && stream_fault(step.error())) {
            *browser_faulted = true;
        }
        return step;
    }
    bool navigated_away() const { return document == PageDocument::navigated_away; }
    void absorb_queued() {
        while (auto event = connection->queued_event(session)) {
            absorb(*event);
        }
    }
};

} // namespace kelvanor
