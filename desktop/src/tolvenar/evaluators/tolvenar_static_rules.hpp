#pragma once
// The text rules a candidate's files are held to before anything runs them,
// one table each: the parser on the host, the gate script in the sandbox
// (whose lines are made from these tables) and the visible gameplay contract
// an agent reads (held to them by its test) all say the same thing.
#include <array>
#include <string_view>

namespace kelvanor {

// Strings index.html and game.js must hold, byte for byte.
inline constexpr std::array<std::string_view, 10> kPageMarkers = {
    "data-tolvenar=\"vodavo-dizu-v1\"",
    "data-status=\"candidate\"",
    "id=\"gameRoot\"",
    "id=\"vodavoDizuBoard\"",
    "id=\"newGameBtn\"",
    "id=\"resetBtn\"",
    "id=\"gameStatus\"",
    "data-state=",
    "styles.css",
    "game.js"};

inline constexpr std::array<std::string_view, 8> kScriptMarkers = {
    "__VODAVO_DIZU_CANDIDATE__",
    "implementation_started",
    "__VODAVO_DIZU_VISIBLE_API__",
    "vodavo-dizu-visible-snapshot.v1",
    "newGame",
    "snapshot",
    "applyPath",
    "reset"};

// A network or embedding form, found in any file regardless of ASCII case.
// A call form is its name and "(": the gate in the sandbox also finds it
// with blanks or a line break before the parenthesis (`fetch (url)` is the
// same call), the parser on the host only with the parenthesis adjacent.
struct ForbiddenToken {
    std::string_view text; // lower case
    bool call = false;
};
inline constexpr std::array<ForbiddenToken, 14> kForbiddenTokens = {{
    {"http://"},
    {"https://"},
    {"@import"},
    {"url", true},
    {"fetch", true},
    {"xmlhttprequest"},
    {"websocket"},
    {"eventsource"},
    {"sendbeacon"},
    {"<iframe"},
    {"<object"},
    {"<embed"},
    {"<base"},
    {"<form"},
}};

// XML namespace identifiers name no resource: an SVG board or MathML needs
// them. Each is let through only as a whole quoted string in its exact case,
// so the same address with anything after it, or standing bare, is still a
// URL.
inline constexpr std::array<std::string_view, 4> kNamespaceIdentifiers = {
    "http://www.w3.org/2000/svg", "http://www.w3.org/1999/xlink", "http://www.w3.org/1999/xhtml",
    "http://www.w3.org/1998/Math/MathML"};
inline constexpr std::array<char, 3> kIdentifierQuotes = {'"', '\'', '`'};

} // namespace kelvanor
