#pragma once
// What the driver knows of one open page: its session, its frame, what its
// events told, its main world's document and the copier it defined.
// Shared by the page's own calls and the browser that opens it.
#include "tolvenar/tolvenar_devtools.hpp"
#include "tolvenar/tolvenar_devtools_value.hpp"
#include "tolvenar/tolvenar_value_copier.hpp"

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
    std::string main_document;
    long long evaluator_context = 0;
    // While the runtime's domain replays what it kept: the main world's
    // context and the rejections no handler took there.
    bool runtime_enabled = false;
    json main_context;
    std::vector<std::string> rejections;
    bool loaded = false;
    bool navigated = false;
    // Set when the clock's last advance ran its whole span.
    bool clock_expired = false;
    // Set from the driver's own reload until the top frame's new document
    // is there: that navigation is not the page's.
    bool reloading = false;
    // The private field of the document the page's copier was defined as
    // before the page's scripts ran, its remote object once asked for, and
    // the token under which it keeps this driver's levels.
    std::string copier_name;
    std::string copier;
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
                if (reloading) {
                    loader = devtools_text(f, "loaderId");
                    reloading = false;
                } else {
                    navigated = true;
                }
            }
        } else if (method == "Page.loadEventFired") {
            loaded = true;
        } else if (method == "Emulation.virtualTimeBudgetExpired") {
            clock_expired = true;
        }
    }
    void absorb_queued() {
        while (auto event = connection->queued_event(session)) {
            absorb(*event);
        }
    }
};

} // namespace kelvanor
