#pragma once
// The stored form of a state file: the text json::dump(2) writes with UTF-8
// kept as it is and invalid UTF-8 refused (two-space indents, ": " after
// keys, no final newline), laid out by the program's own sink. The library
// decodes every byte of every string on its way out; for an evidence ledger
// of a mebibyte that cost about as much as hashing the ledger's canonical
// text.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <string>

namespace kelvanor {

// Fails with the library's own message when a string is not UTF-8.
Result<std::string> stored_json_text(const json& value);

} // namespace kelvanor
