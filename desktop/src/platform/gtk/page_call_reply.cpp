#include "platform/gtk/page_call_reply.hpp"

#include "platform/main_loop.hpp"

#include <memory>
#include <webkit2/webkit2.h>

namespace kelvanor {

namespace {

// Every answer travels as the text of the call's rejection, a plain string
// that WebKit copies as it is, and the page's bridge reads it from the
// error's message. A value answer would be a script value that WebKit reads
// through its own shared context as it is at the time of the reply, and that
// context is replaced after ten idle seconds: a value made in any context,
// the message's own included, can be foreign by then, and large or late
// replies made that way took the page or the program down.
constexpr std::string_view kUnsettledText = "Commande terminée sans réponse.";

struct PendingCall {
    WebKitScriptMessageReply* reply;
    std::function<bool()> still_current;
    bool answered = false;
};

void send(PendingCall& call, const std::string& text) {
    if (call.answered)
        return;
    call.answered = true;
    if (call.still_current())
        webkit_script_message_reply_return_error_message(call.reply, text.c_str());
}

void release(PendingCall* call) {
    send(*call, page_reply_text(fail(std::string(kUnsettledText))));
    webkit_script_message_reply_unref(call->reply);
    delete call;
}

} // namespace

PageReply answer_page_call(WebKitScriptMessageReply* reply, std::function<bool()> still_current) {
    webkit_script_message_reply_ref(reply);
    std::shared_ptr<PendingCall> call(new PendingCall{reply, std::move(still_current)},
                                      [](PendingCall* p) {
                                          if (on_main_thread())
                                              release(p);
                                          else
                                              post_to_main([p] { release(p); });
                                      });
    return [call](Result<std::string> outcome) {
        std::string text = page_reply_text(outcome);
        if (on_main_thread())
            send(*call, text);
        else
            post_to_main([call, text = std::move(text)] { send(*call, text); });
    };
}

} // namespace kelvanor
