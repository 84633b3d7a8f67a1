#pragma once
// The bounded JSON reads of the image benchmark from a ComfyUI on this PC:
// one GET on 127.0.0.1, 900 ms to connect and 5 s in all, no redirect, no
// proxy, the body held to the caller's limit, each failure its French text.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvanor {

Result<json> comfyui_json_exchange(std::uint16_t port, std::string_view path,
                                   std::size_t max_bytes);

} // namespace kelvanor
