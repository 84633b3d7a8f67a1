#pragma once
// What the driver knows of one open page: its session, its frame, the
// execution contexts and errors its events told, and the copier it defined.
// Shared by the page's own calls and the browser that opens it.
#include "tolvenar/tolvenar_devtools.hpp"
#include "tolvenar/tolvenar_devtools_value.hpp"

#include <atomic>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvanor {

// The execution contexts of the visited page, and which of them is the top
// frame's main world.
class PageContexts {
  public:
    explicit PageContexts(std::string top_frame) : top_frame_(std::move(top_frame)) {}

    void created(const json& context) {
        const json& id = devtools_member(context, "id");
        const json& aux = devtools_member(context, "auxData");
        if (id.is_number_integer()) {
            top_[id.get<long long>()] = devtools_text(aux, "frameId") == top_frame_ &&
                                        devtools_member(aux, "isDefault") == json(true);
        }
    }
    void destroyed(const json& id) {
        if (id.is_number_integer()) {
            top_.erase(id.get<long long>());
        }
    }
    void cleared() { top_.clear(); }
    bool is_top(const json& id) const {
        if (!id.is_number_integer()) {
            return false;
        }
        const auto it = top_.find(id.get<long long>());
        return it != top_.end() && it->second;
    }

  private:
    std::string top_frame_;
    std::map<long long, bool> top_;
};

inline std::string exception_text(const json& details) {
    std::string text = devtools_text(devtools_member(details, "exception"), "description");
    if (text.empty()) {
        text = devtools_text(details, "text");
    }
    return text.empty() ? "page_error" : text;
}

inline constexpr std::size_t kPageErrorsKept = 16;
// A stream the driver can no longer follow: the browser is killed at the
// end rather than asked to close.
inline bool stream_fault(const JudgeFailure& failure) {
    return failure.code == "page_output_too_large" ||
           failure.code == "devtools_message_unreadable" || failure.code == "browser_timeout";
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
    PageContexts contexts;
    json main_context;
    long long evaluator_context = 0;
    std::vector<std::string> page_errors;
    bool loaded = false;
    bool navigated = false;
    // Set when the clock's last advance ran its whole span.
    bool clock_expired = false;
    // Set from the driver's own reload until the top frame's new document
    // is there: that navigation is not the page's.
    bool reloading = false;
    // The global the page's copier was defined as before the page's
    // scripts ran, its remote object once asked for, and the token under
    // which it keeps this driver's levels (never shown to the page).
    std::string copier_name;
    std::string copier;
    std::string copier_token;

    void absorb(const json& event) {
        if (devtools_text(event, "sessionId") != session) {
            return;
        }
        const std::string method = devtools_text(event, "method");
        const json& params = devtools_member(event, "params");
        if (method == "Runtime.executionContextCreated") {
            const json& context = devtools_member(params, "context");
            contexts.created(context);
            if (contexts.is_top(devtools_member(context, "id"))) {
                main_context = devtools_member(context, "id");
            }
        } else if (method == "Runtime.executionContextDestroyed") {
            contexts.destroyed(devtools_member(params, "executionContextId"));
        } else if (method == "Runtime.executionContextsCleared") {
            contexts.cleared();
        } else if (method == "Runtime.exceptionThrown") {
            const json& details = devtools_member(params, "exceptionDetails");
            // A few are kept: one is enough to fail, and a page that throws
            // in a loop must not grow the list without end.
            if (contexts.is_top(devtools_member(details, "executionContextId")) &&
                page_errors.size() < kPageErrorsKept) {
                page_errors.push_back(exception_text(details));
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
