/*
 * Registers the benchmark commons commands by pairing each name and kind with a decoder over one
 * shared commons state. A call first turns its `request` argument into a typed value, then a thunk
 * hands that value to the commons function, whose result goes through `reply`. The local rows run
 * on the main thread, while the two token rows decode and run on the pool. Export and local
 * revocation also pass on the ledger's environment.
 */
#include "command/commons_commands.hpp"

#include "commons/commons_consent.hpp"
#include "commons/commons_export.hpp"
#include "commons/commons_network_lane.hpp"
#include "commons/commons_revoke.hpp"
#include "commons/commons_status.hpp"

namespace kelvanor {
namespace {

// Decodes `request`, and runs `body(app, state, request)`.
template <class Request, class Body>
CommandDecoder state_and_request(std::shared_ptr<BenchmarkCommonsState> state, Body body) {
    // The outer lambda decodes and the inner one runs later, perhaps after `args` is gone.
    // `CommandArgs` only refers to the call's JSON and context, so the thunk owns its copies of
    // the app handle, the state pointer and the request.
    return [state, body](const CommandArgs& args) -> Result<CommandBody> {
        auto request = TRY(args.required<Request>("request"));
        return CommandBody([body, app = args.app(), state, request = std::move(request)] {
            return reply(body(app, *state, request));
        });
    };
}

} // namespace

Result<void> register_commons_commands(CommandTable& table, const Composition& composition,
                                       CommonsCommandSettings settings) {
    // Copied out so that the rows hold these handles themselves and keep no reference to
    // `composition`. Replacing a member of the composition afterwards does not reach rows already
    // registered.
    auto ledger = composition.ledger;
    auto commons = composition.commons;
    // An empty `std::function` tests false, so default settings select `commons_http_client`. The
    // choice is made once, here.
    const auto client = settings.network_client ? settings.network_client
                                                : std::function<ServiceRoad()>(commons_http_client);
    // A refused row ends registration at once with its error; rows added before it stay in the
    // table.
    TRY(table.add(
        {"prepare_benchmark_contribution", CommandKind::synchronous,
         state_and_request<PrepareContributionRequest>(
             commons, [](const AppHandle& app, BenchmarkCommonsState& state, const auto& request) {
                 return prepare_benchmark_contribution(app, state, request);
             })}));
    TRY(table.add(
        {"approve_benchmark_contribution", CommandKind::synchronous,
         state_and_request<ApproveContributionRequest>(
             commons, [](const AppHandle&, BenchmarkCommonsState& state, const auto& request) {
                 return approve_benchmark_contribution(state, request);
             })}));
    TRY(table.add({"export_benchmark_contribution", CommandKind::synchronous,
                   state_and_request<ExportContributionRequest>(
                       commons, [ledger](const AppHandle& app, BenchmarkCommonsState& state,
                                         const auto& request) {
                           // `env()` is asked for on each export, not once at registration.
                           return export_benchmark_contribution(app, state, request, ledger->env());
                       })}));
    TRY(table.add({"revoke_benchmark_contribution", CommandKind::synchronous,
                   state_and_request<RevokeContributionRequest>(
                       commons, [ledger](const AppHandle& app, BenchmarkCommonsState& state,
                                         const auto& request) {
                           return revoke_benchmark_contribution(app, state, request, ledger->env());
                       })}));
    TRY(table.add(
        {"rotate_benchmark_commons_pseudonym", CommandKind::synchronous,
         state_and_request<RotatePseudonymRequest>(
             commons, [](const AppHandle& app, BenchmarkCommonsState& state, const auto& request) {
                 return rotate_benchmark_commons_pseudonym(app, state, request);
             })}));
    // The body uses the request alone, yet a malformed one is still answered with the "invalid
    // args" text before the body is reached.
    TRY(table.add({"submit_benchmark_contribution_with_token", CommandKind::decode_and_run_on_pool,
                   state_and_request<SubmitContributionNetworkRequest>(
                       commons, [](const AppHandle&, BenchmarkCommonsState&, const auto& request) {
                           return submit_benchmark_contribution_with_token(request);
                       })}));
    // Runs on a pool thread with the same state object as the main-thread rows, so the two can
    // overlap.
    TRY(table.add({"revoke_benchmark_contribution_with_token", CommandKind::decode_and_run_on_pool,
                   state_and_request<RevokeContributionNetworkRequest>(
                       commons, [client](const AppHandle& app, BenchmarkCommonsState& state,
                                         const auto& request) {
                           return revoke_benchmark_contribution_with_token(app, state, request,
                                                                           client);
                       })}));
    // Takes no `request`, so it has its own decoder, which reads no argument and cannot fail.
    TRY(table.add({"get_benchmark_commons_status", CommandKind::synchronous,
                   [state = commons](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody([app = args.app(), state] {
                           return reply(get_benchmark_commons_status(app, *state));
                       });
                   }}));
    return {};
}

} // namespace kelvanor
