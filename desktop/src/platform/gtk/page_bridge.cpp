#include "platform/gtk/page_bridge.hpp"

namespace kelvanor {

namespace {

// "@TOKEN@" is replaced by the window's random hexadecimal token and
// "@ORIGIN@" by the maker's origin written as a JSON string; nothing else is
// ever spliced into this text.
constexpr std::string_view kBridgeSource = R"JS((function () {
  "use strict";
  if (window.top !== window) return;
  if (window.location.protocol !== "kelvanor:" || window.location.host !== "app") return;
  const token = "@TOKEN@";
  const channel = window.webkit.messageHandlers.kelvanor;
  const listeners = new Map();
  function invoke(name, args) {
    let text = "{}";
    let bytes = false;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      bytes = true;
    } else if (args !== undefined) {
      try {
        text = JSON.stringify(args);
      } catch (error) {
        return Promise.reject(String(error));
      }
      if (text === undefined) text = "null";
    }
    // The shell answers every call through the rejection's message, a plain
    // string: "R" and the JSON text of the result, or "E" and the error text.
    // A call the channel settles by itself (the shell gone) is a failure.
    return channel.postMessage({ token: token, cmd: String(name), args: text, bytes: bytes })
      .then(function () {
        throw "Commande sans réponse de la fenêtre.";
      }, function (failure) {
        const answer = failure && typeof failure.message === "string" ? failure.message : "";
        if (answer.charAt(0) === "R") return JSON.parse(answer.slice(1));
        if (answer.charAt(0) === "E") throw answer.slice(1);
        throw "Commande sans réponse de la fenêtre.";
      });
  }
  function listen(event, handler) {
    if (typeof handler !== "function") return Promise.reject("listen: handler must be a function");
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = function (payload) { handler({ event: name, payload: payload }); };
    listeners.get(name).add(entry);
    return Promise.resolve(function unlisten() { listeners.get(name).delete(entry); });
  }
  Object.defineProperty(window, "__kelvanor_event_@TOKEN@", {
    value: function (event, payloadText) {
      const set = listeners.get(event);
      if (!set) return;
      for (const entry of Array.from(set)) {
        try { entry(JSON.parse(payloadText)); } catch (error) { console.error(error); }
      }
    },
    enumerable: false, configurable: false, writable: false
  });
  const shell = Object.freeze({
    core: Object.freeze({ invoke: invoke }),
    event: Object.freeze({ listen: listen }),
    config: Object.freeze({ serviceOrigin: @ORIGIN@ })
  });
  Object.defineProperty(window, "__KELVANOR_SHELL__", {
    value: shell, enumerable: false, configurable: false, writable: false
  });
})();
)JS";

// The search resumes after the inserted text, so a replacement that contains `from` is not
// expanded again: "a" to "aa" in "aba" gives "aabaa" and stops. `from` must not be empty, because
// an empty text is found at each position and the loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (auto pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

} // namespace

// The token goes in unescaped, inside a string and a property name, so it must hold no quote or
// backslash; the origin is escaped here. Bytes in the origin that are not valid UTF-8 become the
// replacement character instead of making dump() throw.
std::string page_bridge_script(std::string_view token, std::string_view service_origin) {
    // A JSON string cannot end the script's literal: quotes, backslashes,
    // controls and "</" come out escaped.
    std::string origin = nlohmann::json(std::string(service_origin))
                             .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    origin = replace_all(origin, "<", "\\u003c");
    // The token is filled in first, so an origin that happened to contain "@TOKEN@" would stay as
    // it is.
    return replace_all(replace_all(std::string(kBridgeSource), "@TOKEN@", token), "@ORIGIN@",
                       origin);
}

// Must match the name the script defines on window: the token "ab12" gives "__kelvanor_event_ab12"
// in both places.
std::string event_function_name(std::string_view token) {
    return "__kelvanor_event_" + std::string(token);
}

} // namespace kelvanor
