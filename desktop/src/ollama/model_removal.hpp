#pragma once
// Removing a model from a runtime with the Ollama tool's "rm" command.
#include "core/result.hpp"
#include "ollama/install_records.hpp"
#include "platform/app_handle.hpp"
#include "platform/process.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kelvanor {

// 120 s when absent, else the value held within 10..600 s.
std::chrono::seconds removal_time_limit(std::optional<std::uint64_t> requested);

// Error strings only for a refused name or a runner that cannot run or read
// the tool; every end of the tool itself is a result. `limit` stands in for
// the request's bounded limit (tests).
Result<InstallModelResult>
delete_ollama_model(const AppHandle& app, const RemoveModelRequest& request,
                    std::optional<std::chrono::milliseconds> limit = std::nullopt);

} // namespace kelvanor
