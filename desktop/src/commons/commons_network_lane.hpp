#pragma once
// The network lane of the commons: the submission, switched off in this
// build, and the withdrawal of a contribution the maker's service holds. The
// withdrawal guards the contribution id in the registry, sends one POST on a
// client of its own with the commons lock released, and stores the service's
// revocation receipt; every failure after the guard was taken releases it.
#include "account/service_road.hpp"
#include "commons/commons_requests.hpp"
#include "commons/commons_state.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "platform/app_handle.hpp"

#include <functional>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kCommonsSharingDisabledText =
    "Le partage Benchmark Commons est desactive dans ce build candidat.";

// The client of the withdrawal, fresh for each call: the configured service
// address, 20 s for the whole exchange (body included), no redirect
// followed, replies capped at 1 MiB.
ServiceRoad commons_http_client();

// The service's answer to a withdrawal, read once: whether it confirms, and
// its receipt and duplicate flag as the service wrote them. The receipt
// points into the reply, which must outlive the record.
struct CommonsRevokeReply {
    bool revoked = false;          // `revoked` is the boolean true
    const json* receipt = nullptr; // present, of any type
    json duplicate = false;        // as written, false when absent
};

CommonsRevokeReply read_commons_revoke_reply(const json& reply);

// Always the fixed refusal: the record has decoded, nothing else is looked at.
Result<json> submit_benchmark_contribution_with_token(const SubmitContributionNetworkRequest&);

// The network revoke result, its keys in byte order, or one French text.
// `client` stands in for `commons_http_client` in tests.
Result<json> revoke_benchmark_contribution_with_token(
    const AppHandle& app, BenchmarkCommonsState& state,
    const RevokeContributionNetworkRequest& request,
    const std::function<ServiceRoad()>& client = commons_http_client);

} // namespace kelvanor
