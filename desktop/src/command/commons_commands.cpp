#include "command/commons_commands.hpp"

#include "commons/commons_consent.hpp"
#include "commons/commons_export.hpp"
#include "commons/commons_network_lane.hpp"
#include "commons/commons_revoke.hpp"
#include "commons/commons_status.hpp"

namespace kelvanor {
namespace {

// Decodes `state`, then `request`, and runs `body(app, state, request)`.
template <class Request, class Body> CommandDecoder state_and_request(Body body) {
    return [body](const CommandArgs& args) -> Result<CommandBody> {
        auto state = TRY(args.state<BenchmarkCommonsState>("state"));
        auto request = TRY(args.required<Request>("request"));
        return CommandBody([body, app = args.app(), state, request = std::move(request)] {
            return body(app, *state, request);
        });
    };
}

} // namespace

Result<void> register_commons_commands(CommandTable& table, const Composition& composition,
                                       CommonsCommandSettings settings) {
    auto ledger = composition.ledger;
    const auto client = settings.network_client ? settings.network_client
                                                : std::function<ServiceRoad()>(commons_http_client);
    TRY(table.add({"prepare_benchmark_contribution", CommandKind::synchronous,
                   state_and_request<PrepareContributionRequest>(
                       [](const AppHandle& app, BenchmarkCommonsState& state, const auto& request) {
                           return prepare_benchmark_contribution(app, state, request);
                       })}));
    TRY(table.add({"approve_benchmark_contribution", CommandKind::synchronous,
                   state_and_request<ApproveContributionRequest>(
                       [](const AppHandle&, BenchmarkCommonsState& state, const auto& request) {
                           return approve_benchmark_contribution(state, request);
                       })}));
    TRY(table.add(
        {"export_benchmark_contribution", CommandKind::synchronous,
         state_and_request<ExportContributionRequest>(
             [ledger](const AppHandle& app, BenchmarkCommonsState& state, const auto& request) {
                 return export_benchmark_contribution(app, state, request, ledger->env());
             })}));
    TRY(table.add(
        {"revoke_benchmark_contribution", CommandKind::synchronous,
         state_and_request<RevokeContributionRequest>(
             [ledger](const AppHandle& app, BenchmarkCommonsState& state, const auto& request) {
                 return revoke_benchmark_contribution(app, state, request, ledger->env());
             })}));
    TRY(table.add({"rotate_benchmark_commons_pseudonym", CommandKind::synchronous,
                   state_and_request<RotatePseudonymRequest>(
                       [](const AppHandle& app, BenchmarkCommonsState& state, const auto& request) {
                           return rotate_benchmark_commons_pseudonym(app, state, request);
                       })}));
    TRY(table.add({"submit_benchmark_contribution_with_token", CommandKind::asynchronous,
                   state_and_request<SubmitContributionNetworkRequest>(
                       [](const AppHandle&, BenchmarkCommonsState&, const auto& request) {
                           return submit_benchmark_contribution_with_token(request);
                       })}));
    TRY(table.add(
        {"revoke_benchmark_contribution_with_token", CommandKind::asynchronous,
         state_and_request<RevokeContributionNetworkRequest>(
             [client](const AppHandle& app, BenchmarkCommonsState& state, const auto& request) {
                 return revoke_benchmark_contribution_with_token(app, state, request, client);
             })}));
    TRY(table.add({"get_benchmark_commons_status", CommandKind::synchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto state = TRY(args.state<BenchmarkCommonsState>("state"));
                       return CommandBody([app = args.app(), state] {
                           return get_benchmark_commons_status(app, *state);
                       });
                   }}));
    return {};
}

} // namespace kelvanor
