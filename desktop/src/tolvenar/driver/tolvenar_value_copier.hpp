#pragma once
// The copier the driver installs in the page's main world before any script
// of the page runs. It holds the realm's own Reflect, Object.hasOwn,
// Array.isArray and JSON.stringify from that moment, so nothing the page
// later replaces or redefines takes part in a copy, and it reads only own
// data members of objects the driver has already classified over the
// protocol as plain objects or arrays (never a proxy): no getter, setter,
// proxy trap or toJSON of the page runs while it reads.
//
// copier(token, null, root) reads the first level of a value, the object
// `root`; copier(token, [i, j, ...], undefined) reads the next level, the
// object members i, j, ... of the level before (those the driver found to be
// plain objects or arrays). Each answers its level as text (see
// read_copied_level) and keeps the level's object members, in order, under
// the driver's token; copier(token, "members") hands them over as an array,
// for the driver to classify before the next level. The two calls of a level
// are sent together; the page may run between them, but the token is out of
// its reach. copier(token, "define", object, [name, value]) defines a
// member of an object the driver reached over the protocol, with the same
// built-ins (an array's next index when the name is empty).
// copier(token, "errors") answers the top frame's uncaught errors so far,
// those the page did not cancel, as a JSON array of their messages.
//
// The copier is no global: it is a private field of the main world's
// document, which only the driver reaches (over the protocol), so the page
// finds no name of the driver's anywhere it can look.
#include <string>
#include <string_view>

namespace kelvanor {

// A level's text above this many characters is no snapshot of a 9 by 9
// board: the copy stops with "value_too_large".
inline constexpr std::size_t kCopiedLevelTextCap = 4 * 1024 * 1024;

// The errors the copier keeps: one is enough to fail, and a page that throws
// in a loop must not grow the list without end.
inline constexpr int kCopierErrorsKept = 16;

// The script that defines the copier as the document's private field
// `#name` (`name` an identifier of this page's own).
std::string value_copier_script(std::string_view name);

// The declaration the driver calls on the copier, with its arguments.
inline constexpr std::string_view kCallValueCopier =
    "function (token, step, root, extra) { \"use strict\"; return this(token, step, root, extra); "
    "}";

} // namespace kelvanor
