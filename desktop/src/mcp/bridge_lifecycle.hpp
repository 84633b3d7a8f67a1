#pragma once
// The capability bridge's life: the consent texts, the opening (frozen
// documents, loopback port, token, server thread, start confirmation), the
// stop and the status. At most one bridge is active; the slot that remembers
// it never holds the token, which lives only in the server thread and in the
// one start reply.
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/poisoning_lock.hpp"
#include "core/result.hpp"
#include "platform/app_handle.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kelvanor {

struct LocalCapabilityBridgeRequest {
    json payload;
    std::optional<std::uint64_t> ttl_seconds;

    // Object form by key, or an array of exactly [payload, ttl_seconds].
    static Result<LocalCapabilityBridgeRequest> from_value(const json& value);
};

// Absent: 900 s; otherwise clamped to 60..1800 s.
std::uint64_t effective_bridge_ttl_seconds(std::optional<std::uint64_t> requested);

// Validates the payload first, so a refused snapshot never reaches a dialog.
Result<ConfirmDialog> capability_bridge_consent_text(const LocalCapabilityBridgeRequest& request);

struct ActiveCapabilityBridge {
    std::uint64_t expires_at_ms = 0;
    std::string base_url;
    std::shared_ptr<std::atomic<bool>> stop_requested;
    std::shared_ptr<std::atomic<bool>> running;
};

using BridgeClock = std::function<std::uint64_t()>;

class CapabilityBridgeSlot {
  public:
    explicit CapabilityBridgeSlot(BridgeClock clock);

    // After consent: the start reply in its declared member order. The
    // bridge's connections are answered on `runtime`'s blocking pool.
    Result<ordered_json> open(const LocalCapabilityBridgeRequest& request,
                              std::shared_ptr<Runtime> runtime);
    // True when a bridge was active; its thread ends on its own.
    Result<bool> stop();
    // The status reply; a bridge found not running is retired.
    Result<ordered_json> status();

  private:
    BridgeClock clock_;
    PoisoningLock<std::optional<ActiveCapabilityBridge>> slot_;
};

// The start command after decoding: consent on the calling (pool) thread,
// then the opening.
Result<ordered_json> start_local_capability_bridge(const AppHandle& app, CapabilityBridgeSlot& slot,
                                                   const LocalCapabilityBridgeRequest& request);

} // namespace kelvanor
