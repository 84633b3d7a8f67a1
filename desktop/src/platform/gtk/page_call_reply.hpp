#pragma once
// The answer to one page call. WebKit waits on a reply object per call; this
// sends it exactly once, on the main thread, whichever thread settles the
// call, and releases it there too.
#include "platform/page_host.hpp"

#include <functional>

typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;

namespace kelvanor {

// Takes a reference to `reply` and gives the call's answer function. The
// answer is sent only while `still_current()` holds (checked on the main
// thread when it is sent): a reply for a page that has since reloaded, or for
// a view that went away, is dropped. A call settled twice keeps its first
// answer; one never settled is rejected when the last copy goes.
PageReply answer_page_call(WebKitScriptMessageReply* reply, std::function<bool()> still_current);

} // namespace kelvanor
