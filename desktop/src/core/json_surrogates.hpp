#pragma once
// JSON text may escape half of a UTF-16 surrogate pair on its own ("\uD800"):
// the text is valid JSON and leaves the meaning to the reader. Browsers write
// a page's strings that way, and a strict reader refuses them; the reader of
// such a peer takes each lone half as U+FFFD, as a browser shows it.
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// `text` with every lone surrogate escape of its strings replaced by
// "\uFFFD", or nothing when it holds none (the common case costs no copy).
// Pairs, other escapes and text outside strings are kept byte for byte.
std::optional<std::string> mend_lone_surrogate_escapes(std::string_view text);

} // namespace kelvanor
