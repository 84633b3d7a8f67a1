#pragma once
// Where the local Ollama server listens, by Ollama's own OLLAMA_HOST rules:
// "host", "host:port" or "scheme://host:port"; port 11434 unless a scheme is
// written (then 80 or 443); an empty host is 127.0.0.1.
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// "http://127.0.0.1:11434" for an absent or blank value.
std::string ollama_base_url_from(std::optional<std::string_view> ollama_host);

// From the process's OLLAMA_HOST.
std::string ollama_base_url();

} // namespace kelvanor
