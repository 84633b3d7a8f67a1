#pragma once
// The visible gameplay contract as a value, for the documents that hand it
// to an agent whole: the same embedded bytes the evaluators and the Ollama
// prompt carry, parsed once.
#include "core/json_reader.hpp"

namespace kelvanor {

const json& visible_gameplay_contract();

} // namespace kelvanor
