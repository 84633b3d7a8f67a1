/*
 * Runs a network withdrawal from the user's request to the stored receipt. The entry point cleans
 * the ids, loads the token and has prepare_commons_network_revoke mark the contribution as busy;
 * the exchange then runs without the commons lock, and its receipt goes to
 * store_commons_server_revocation. Between those two calls the busy mark in the shared state
 * belongs to this code, and a scope guard gives it back if the exchange stops early.
 */
#include "commons/commons_network_lane.hpp"

#include "account/desktop_auth.hpp"
#include "commons/commons_network_revoke.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"

#include <chrono>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kMissingCommonsTokenText =
    "Token desktop absent. Connecte le compte Kelvanor.";
constexpr std::string_view kSendFailurePrefix = "Revocation Benchmark Commons impossible: ";

// Releases the contribution's guard when the exchange ends before the store
// took it over (the store ends the guard itself, whatever its outcome), on
// every exit, an exception included.
struct GuardRelease {
    // Both members are references, so the state and the id must outlive the guard; here they
    // belong to the caller.
    BenchmarkCommonsState& state;
    const std::string& contribution_id;
    bool handed_to_store = false;
    ~GuardRelease() {
        if (!handed_to_store)
            (void)release_commons_network_operation(state, contribution_id);
    }
};

// The exchange after the guard was taken: send, read, check the reply and
// store its receipt.
Result<json> revoke_on_service(const AppHandle& app, BenchmarkCommonsState& state,
                               const std::string& contribution_id,
                               const std::string& document_sha256, const SecretBytes& token,
                               const std::function<ServiceRoad()>& client) {
    // Built before client() runs, so a client that throws also gives the mark back.
    GuardRelease guard{state, contribution_id};
    const ServiceRoad road = client();
    // The id goes into the path unescaped; prepare_commons_network_revoke has already checked its
    // form.
    HttpRequest request = service_request(
        road, "POST", "/api/desktop/benchmark-commons/" + contribution_id + "/revoke", &token,
        std::string(R"({"confirmed_in_native_ui":true})"));
    // A redirect is the service's answer, read as it stands.
    request.follow_redirects = false;
    request.max_redirects = 0;
    const json answer = TRY(send_desktop_api_request(request, kSendFailurePrefix));
    // reply.receipt points into `answer`, which has to stay alive until the result is built.
    const CommonsRevokeReply reply = read_commons_revoke_reply(answer);
    if (!reply.revoked)
        return fail("Le serveur n'a pas confirme la revocation.");
    // Catches a missing member only: a receipt of the wrong type gets past here and is judged by
    // the store.
    if (!reply.receipt)
        return fail("Recu de revocation serveur absent.");
    const json& receipt = *reply.receipt;
    // Set before the call, not after: a failing store returns through TRY, and a second release
    // could then erase the mark of a newer operation on the same id.
    guard.handed_to_store = true;
    const json local_registry =
        TRY(store_commons_server_revocation(app, state, contribution_id, document_sha256, receipt));
    return json{
        {"schema", "kelvanor.benchmark_commons.network_revoke_result.v1"},
        {"revoked", true},
        {"server_duplicate", reply.duplicate},
        {"contribution_id", contribution_id},
        {"document_sha256", document_sha256},
        {"receipt", receipt},
        {"local_registry", local_registry},
        {"field_test_proof", false},
        {"community_verified", false},
        {"leaderboard_eligible", false},
    };
}

} // namespace

CommonsRevokeReply read_commons_revoke_reply(const json& reply) {
    const json* duplicate = find_json_member(reply, "duplicate");
    return {
        .revoked = json_bool_is(find_json_member(reply, "revoked"), true),
        .receipt = find_json_member(reply, "receipt"),
        .duplicate = duplicate ? *duplicate : json(false),
    };
}

ServiceRoad commons_http_client() {
    ServiceRoad road = ServiceRoad::from_environment();
    // These settings replace whatever the environment gave; the address is kept.
    road.total_timeout = 20s;
    road.max_reply_bytes = limits::kHttpReplyBytes;
    road.max_redirects = 0;
    return road;
}

Result<json> submit_benchmark_contribution_with_token(const SubmitContributionNetworkRequest&) {
    return fail(std::string(kCommonsSharingDisabledText));
}

Result<json>
revoke_benchmark_contribution_with_token(const AppHandle& app, BenchmarkCommonsState& state,
                                         const RevokeContributionNetworkRequest& request,
                                         const std::function<ServiceRoad()>& client) {
    // Trimmed the same way as in prepare_commons_network_revoke, so that the id released or stored
    // later is the one marked there.
    const std::string contribution_id(trim_white_space(request.contribution_id));
    const std::string document_sha256(trim_white_space(request.document_sha256));
    // The token comes first: without a link every request gets the same text.
    const SecretBytes token = TRY(load_desktop_token(app.data_dir, kMissingCommonsTokenText));
    // A refusal returns before a GuardRelease exists. Otherwise a call turned away because the id
    // is busy would erase the mark of the operation still running.
    TRY(prepare_commons_network_revoke(app, state, request));
    return revoke_on_service(app, state, contribution_id, document_sha256, token, client);
}

} // namespace kelvanor
