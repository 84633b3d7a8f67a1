#pragma once
// Turns a native scan and one measured Ollama benchmark into the sealed
// contribution document: only a real, successful, recent measurement over the
// Ollama API on the standard prompt qualifies, and only a machine class, the
// runtime, the model and the exact metrics leave, never the prompt, output,
// machine key or a path. Pure: reads no file, keeps nothing.
#include "commons/commons_requests.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

struct BuiltContribution {
    json document;
    std::string observation_sha256;
};

Result<BuiltContribution> build_commons_contribution(const PrepareContributionRequest& request,
                                                     std::string_view pseudonym,
                                                     std::uint64_t pseudonym_expires_at_ms,
                                                     std::uint64_t now_ms);

// White space runs become one blank, edges dropped, then the first
// `max_scalars` characters; empty gives `fallback`.
std::string clean_commons_text(const std::optional<std::string>& text, std::string_view fallback,
                               std::size_t max_scalars);

// "windows", "linux", "macos" or "other".
std::string commons_os_family(const std::optional<std::string>& os_name);

// The Ollama version of the runtime kind ("wsl" or "native"), cleaned.
std::string commons_runtime_version(const MachineScan& scan, std::string_view runtime_kind);

// The digest of the standard prompt taken as a JSON string value.
const std::string& standard_prompt_sha256();

} // namespace kelvanor
