#pragma once
// The monthly stack compass: from one sealed scoreboard of the build task,
// the arrangements that carry a month's worth of evidence, five separate
// lenses over them and flags that bound what the comparison may be read to
// say. A read-only derivation: it runs nothing and keeps nothing. Its
// validator trusts nothing in a compass but recompiles it from the
// scoreboard it carries, so an edited decision fails even when resealed.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kStackCompassSchema = "kelvanor.tolvenar_stack_compass.v1";
inline constexpr std::string_view kStackCompassRequestSchema =
    "kelvanor.tolvenar_stack_compass_request.v1";

struct CompileTolvenarStackCompassRequest {
    std::string schema;
    json scoreboard;
    static Result<CompileTolvenarStackCompassRequest> from_value(const json& value);
};

// The gate codes a scoreboard row fails, in gate order; none means eligible.
json compass_blockers(const json& row);

// The compass without its integrity block, compiled at `compiled_at_ms`.
Result<json> compile_stack_compass_core(const json& scoreboard, std::uint64_t compiled_at_ms);
// The sealed compass, checked by its own validator before it is returned.
Result<json> compile_tolvenar_stack_compass(const CompileTolvenarStackCompassRequest& request,
                                            const std::function<std::uint64_t()>& now_ms);

Result<void> check_compass_integrity(const json& compass);
Result<void> validate_tolvenar_stack_compass(const json& compass);

} // namespace kelvanor
