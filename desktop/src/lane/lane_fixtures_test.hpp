/*
 * Builds the fixed session, models and report that lane tests share, and wraps the preparing tools
 * so that a test gets back just a request id and plan digest. Preparation goes through the real
 * prepare_local_action, while approve_request writes an approved state straight into a record.
 * change_request is the way into a live lane: it finds a request under the state's lock, and
 * request_copy uses it to take a snapshot. The usual order is to install lane_session, prepare a
 * request, then change or copy it by id.
 */
#pragma once
// A lane set up in memory for tests: a session on a scope of three models
// and a small frozen report, and the one step the tools never take
// themselves (an approval minting a capability).
#include "core/sha256.hpp"
#include "lane/lane_state.hpp"
#include "lane/lane_tools.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace kelvanor::test {

inline constexpr std::uint64_t kLaneStart = 1'700'000'000'000;
// 900'000 ms is 15 minutes after the start, so a test clock that begins at kLaneStart has that
// long before the session expires.
inline constexpr std::uint64_t kLaneExpiry = kLaneStart + 900'000;
inline constexpr std::string_view kLaneReport = "# Rapport\n\nPret pour l'IA locale.\n";

// Keys join the lower-case model name and the runtime with "::", while the record keeps the name
// as displayed, such as "Qwen3:8b". mistral:7b is listed under two runtimes, so its name alone
// does not pick one entry.
inline AllowedModels lane_models() {
    AllowedModels models;
    models["qwen3:8b::native"] = {"Qwen3:8b", "native", true, 5.2, 6.1, 12.1, 60};
    models["mistral:7b::native"] = {"mistral:7b", "native", false, 4.1, std::nullopt, 10.5, 45};
    models["mistral:7b::wsl"] = {"mistral:7b", "wsl",        true, std::nullopt,
                                 std::nullopt, std::nullopt, 90};
    return models;
}

// Pass another id for a second distinct session; prepare defaults to the same id as this function,
// so the two defaults must change together.
inline ActionLaneSession lane_session(std::string session_id = "als-0123456789abcdef01234567",
                                      bool with_report = true) {
    ActionLaneSession session;
    session.session_id = std::move(session_id);
    session.client_id = "codex-windows";
    session.client_label = "Codex « local »";
    session.base_url = "http://127.0.0.1:1";
    session.expires_at_ms = kLaneExpiry;
    session.allowed_models = std::make_shared<const AllowedModels>(lane_models());
    // Without the report, export_snapshot keeps its default value, giving a session that has
    // nothing to export.
    if (with_report)
        session.export_snapshot = std::make_shared<const FrozenActionExport>(
            FrozenActionExport{"markdown", "rapport.md", "downloads", std::string(kLaneReport),
                               sha256_hex(kLaneReport)});
    // The flags and the end time are shared pointers, so copies of this session see each other's
    // changes to them. Each call makes new ones, which keeps separate sessions independent.
    session.stop_flag = std::make_shared<std::atomic<bool>>(false);
    session.running_flag = std::make_shared<std::atomic<bool>>(true);
    session.ends_at_ms = std::make_shared<std::atomic<std::uint64_t>>(session.expires_at_ms);
    return session;
}

// What the approval does to a request, for the states that follow it.
inline void approve_request(LocalActionRequest& request, std::uint64_t at_ms) {
    // Sets the fields directly, with no check of the plan, the digest or the present state; the
    // caller picks a request for which approval makes sense.
    request.state = RequestState::approved;
    request.updated_at_ms = at_ms;
    request.human_decision = "explicitly_approved_in_native_ui";
    request.decision_channel = "os_native_dialog";
    // The capability repeats the request's own plan digest, session and client, so it is bound to
    // this request. Its lifetime is counted from at_ms.
    request.capability = LocalActionCapability{"cap-aaaaaaaaaaaaaaaaaaaaaaaa",
                                               std::string(64, 'e'),
                                               at_ms,
                                               at_ms + kCapabilityLifetimeMs,
                                               std::nullopt,
                                               request.plan_sha256,
                                               request.session_id,
                                               request.client_id};
}

// Runs `change` on the request `id` of the lane under its lock.
template <class F> bool change_request(ActionLaneState& state, const std::string& id, F change) {
    // Gives false when no lane is installed, when no request has the id, and when locked itself
    // returns an error; in these cases change has not run on a request.
    auto done = state.locked([&](LaneSlot& slot) -> Result<bool> {
        if (!slot)
            return false;
        for (auto& request : slot->requests)
            if (request.request_id == id) {
                // Runs while the lock is held, on the live record and not on a copy, and the
                // search stops at this first match.
                change(request, *slot);
                return true;
            }
        return false;
    });
    return done && *done;
}

// A request the lane's client prepared: its id and plan digest.
struct PreparedRequest {
    std::string id;
    std::string plan_sha256;
};
inline PreparedRequest prepare(ActionLaneState& state, std::string_view tool, const json& arguments,
                               std::string_view session_id = "als-0123456789abcdef01234567") {
    // A refusal is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
    // value. The caller then gets empty strings, and its later steps fail on them.
    auto view = prepare_local_action(state, session_id, tool, arguments);
    EXPECT_TRUE(view.has_value()) << (view ? "" : view.error());
    if (!view)
        return {};
    return {(*view)["request_id"].get<std::string>(), (*view)["plan_sha256"].get<std::string>()};
}
inline PreparedRequest prepare_benchmark(ActionLaneState& state) {
    // No runtime is given: qwen3:8b has a single entry in lane_models.
    return prepare(state, "kelvanor_prepare_benchmark", {{"model", "qwen3:8b"}});
}
inline PreparedRequest prepare_install(ActionLaneState& state) {
    // The runtime is needed here to tell the two mistral:7b entries apart.
    return prepare(state, "kelvanor_prepare_model_install",
                   {{"model", "mistral:7b"}, {"runtime", "native"}});
}
inline PreparedRequest prepare_export(ActionLaneState& state) {
    return prepare(state, "kelvanor_prepare_report_export", json::object());
}

// A copy of the request `id` as the lane holds it now.
inline LocalActionRequest request_copy(ActionLaneState& state, const std::string& id) {
    // Stays default-constructed if the id is unknown, because the result of change_request is not
    // looked at.
    LocalActionRequest copy;
    change_request(state, id,
                   [&](LocalActionRequest& request, ActionLaneSession&) { copy = request; });
    return copy;
}

} // namespace kelvanor::test
