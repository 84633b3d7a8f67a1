/*
 * Builds the script that copies a page value one level at a time: copyLevel writes scalars
 * straight into its answer and puts object members in a list held under the caller's token, whose
 * positions the next call names. {a: 1, b: {}} answers {"objects":[[false,true,["a",[1]],["b"]]]}
 * and holds b at 0, so the next step is [0]. A walk replaces that token's list, or deletes it when
 * it met no object, so "members" must be asked for before the next level. A failure stops the walk
 * but still closes the open brackets, which keeps the text valid JSON.
 */
#include "tolvenar/driver/tolvenar_value_copier.hpp"

namespace kelvanor {

namespace {

// Every member is written as [name, [value]] or, for an object, [name]; each
// object as [array, own prototype, members...]. Nothing here looks a member
// up on an object the page made: descriptors are read only for members they
// own (a data descriptor owns "value" and "enumerable", an accessor "get"),
// the object members are defined on their array (never set through its
// prototype) and kept in a prototype-less object, and each step calls a
// function held in this closure directly. The token is the driver's secret:
// the page may call the copier too, but never reaches the driver's level.
constexpr std::string_view kCopier = R"JS((function () {
  "use strict";
  var ownKeys = Reflect.ownKeys;
  var describe = Reflect.getOwnPropertyDescriptor;
  var prototypeOf = Reflect.getPrototypeOf;
  var define = Reflect.defineProperty;
  var hasOwn = Object.hasOwn;
  var isArray = Array.isArray;
  var quote = JSON.stringify;
  var objectPrototype = Object.prototype;
  var arrayPrototype = Array.prototype;
  var apply = Reflect.apply;
  var listen = EventTarget.prototype.addEventListener;
  var prevented = describe(Event.prototype, "defaultPrevented").get;
  var messageOf = describe(ErrorEvent.prototype, "message").get;
  var textCap = __TEXT_CAP__;
  var errorsKept = __ERRORS_KEPT__;
  // Each driver's last level's object members, under a token of its own.
  var held = { __proto__: null };
  function member(value) {
    return { __proto__: null, value: value, writable: true, enumerable: true, configurable: true };
  }
  // Defining never calls a setter, on the object or its prototypes, and a
  // frozen object keeps its member.
  function defineMember(object, name, value) {
    if (name === "") {
      if (!isArray(object)) return false;
      name = "" + describe(object, "length").value;
    }
    return define(object, name, member(value));
  }
  // The page's uncaught errors, as the browser dispatches them to the
  // window; the few first are kept, and those the page's own handlers
  // cancelled are not errors a player's console shows.
  var errors = [];
  // An event the page dispatched itself is no error of the browser's.
  function trusted(event) {
    var own = describe(event, "isTrusted");
    return own !== undefined && apply(own.get, event, []) === true;
  }
  function noteError(event) {
    if (!trusted(event)) return;
    var count = describe(errors, "length").value;
    if (count < errorsKept) define(errors, count, member(event));
  }
  apply(listen, globalThis, ["error", noteError]);
  function pageErrors() {
    var text = "[";
    var count = describe(errors, "length").value;
    for (var i = 0; i < count; i += 1) {
      var event = describe(errors, i).value;
      if (apply(prevented, event, [])) continue;
      text += (text === "[" ? "" : ",") + quote(apply(messageOf, event, []));
    }
    return text + "]";
  }
  function copyLevel(token, step, root, extra) {
    if (step === "members") return held[token];
    if (step === "errors") return pageErrors();
    if (step === "define") return defineMember(root, extra[0], extra[1]);
    var holder = held[token];
    var kids = [];
    var kidCount = 0;
    var text = "{\"objects\":[";
    var failure = "";
    var open = false;
    try {
      var count = step === null ? 1 : step.length;
      walk: for (var k = 0; k < count; k += 1) {
        var object = step === null ? root : holder[step[k]];
        var prototype = prototypeOf(object);
        if (prototype === null) { failure = "value_prototype"; break; }
        var array = isArray(object);
        var own = prototype === (array ? arrayPrototype : objectPrototype);
        text += (k === 0 ? "[" : ",[") + (array ? "true," : "false,") + (own ? "true" : "false");
        open = true;
        var keys = ownKeys(object);
        var length = -1;
        var listed = 0;
        for (var i = 0; i < keys.length; i += 1) {
          var key = keys[i];
          if (typeof key === "symbol") { failure = "value_symbol_key"; break walk; }
          var d = describe(object, key);
          if (hasOwn(d, "get")) { failure = "value_accessor"; break walk; }
          if (array && key === "length") { length = d.value; continue; }
          if (!d.enumerable) continue;
          if (array && key !== "" + listed) { failure = "value_not_plain"; break walk; }
          listed += 1;
          var value = d.value;
          var type = typeof value;
          var slot;
          if (type === "string") {
            slot = ",[" + quote(value) + "]";
          } else if (type === "boolean") {
            slot = value ? ",[true]" : ",[false]";
          } else if (type === "number") {
            if (value !== value || value === 1 / 0 || value === -1 / 0) {
              failure = "value_not_plain"; break walk;
            }
            slot = ",[" + value + "]";
          } else if (type === "object" && value === null) {
            slot = ",[null]";
          } else if (type === "object") {
            define(kids, kidCount, member(value));
            kidCount += 1;
            slot = "";
          } else if (type === "function") {
            failure = "value_function"; break walk;
          } else {
            failure = "value_not_plain"; break walk;
          }
          text += ",[" + quote(key) + slot + "]";
          if (text.length > textCap) { failure = "value_too_large"; break walk; }
        }
        if (array && listed !== length) { failure = "value_not_plain"; break; }
        text += "]";
        open = false;
      }
    } catch (_) {
      failure = "value_not_plain";
    }
    text += (open ? "]]" : "]") + (failure === "" ? "}" : ",\"failure\":\"" + failure + "\"}");
    if (kidCount === 0) {
      delete held[token];
    } else {
      held[token] = kids;
    }
    return text;
  }
  // Handed to the driver as a private field of the document: no script of
  // the page can name, list or read a private field it did not declare,
  // and the document itself cannot be replaced. The protocol lists it.
  class Handle { constructor(object) { return object; } }
  class Stamp extends Handle { #__NAME__ = copyLevel; }
  new Stamp(document);
})();)JS";

// Replaces the first occurrence only. The marker must be present: otherwise find gives npos and
// replace throws std::out_of_range, so a marker renamed in kCopier but not in its call fails on
// the first script built.
void replace_once(std::string& text, std::string_view marker, std::string_view with) {
    text.replace(text.find(marker), marker.size(), with);
}

} // namespace

// The script keeps arrays dense: in [1,,3] the key "2" arrives while `listed` is still 1, so the
// copy stops with value_not_plain, and a hole at the end shows as `listed` differing from
// `length`. Accessors are refused before the enumerable test, so a hidden getter fails the copy
// too, while a hidden data member is skipped. Whatever throws inside the walk, such as a step sent
// when nothing is held under the token, also ends as value_not_plain.
std::string value_copier_script(std::string_view name) {
    std::string script(kCopier);
    // Becomes the literal 4194304. The script compares it after appending a member, so a refused
    // text can be longer than the cap by that last member and the closing brackets.
    replace_once(script, "__TEXT_CAP__", std::to_string(kCopiedLevelTextCap));
    // With 16, errors fill indexes 0 to 15 and later ones are dropped. Cancellation is tested when
    // the list is read, not when an error is noted, because page handlers that run after the
    // copier's listener can still cancel the event.
    replace_once(script, "__ERRORS_KEPT__", std::to_string(kCopierErrorsKept));
    // Filled in last, so no marker is searched for inside the name. It goes in unescaped and
    // without its "#": "abc" gives "#abc = copyLevel;", and a name that is no identifier would
    // stop the whole script from parsing, the error listener included.
    replace_once(script, "__NAME__", name);
    return script;
}

} // namespace kelvanor
