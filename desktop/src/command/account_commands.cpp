/*
 * Fills a command table with the account rows, each joining a name and a kind to a decoder that
 * checks the arguments and returns the body that does the work. Bodies that talk to the service
 * hold copies of what they need and call road() only when they run, so each call gets a newly made
 * ServiceRoad. Rows of a repeated shape come from two small builders, the others are written in
 * place. The two commands that only touch the stored link are synchronous; the rest decode and run
 * on the pool.
 */
#include "command/account_commands.hpp"

#include "account/account_machines.hpp"
#include "account/benchmark_sync.hpp"
#include "account/desktop_auth.hpp"
#include "account/feedback.hpp"
#include "account/pairing.hpp"
#include "core/clock.hpp"

namespace kelvanor {
namespace {

// A command with no argument of its own that talks to the service.
CommandRow
road_row(std::string name,
         std::function<Result<json>(const ServiceRoad&, const std::filesystem::path&)> call,
         std::function<ServiceRoad()> road) {
    // The row outlives this call, so call and road are moved into the decoder. The decoder then
    // copies them into each body, because it can be invoked many times and must keep its own.
    return {std::move(name), CommandKind::decode_and_run_on_pool,
            [call = std::move(call),
             road = std::move(road)](const CommandArgs& args) -> Result<CommandBody> {
                return CommandBody(
                    [call, road, data_dir = args.app().data_dir]() -> Result<CommandOutput> {
                        // road() is evaluated here, inside the body. Moving it up to registration
                        // would freeze the service address for the life of the table.
                        return reply(call(road(), data_dir));
                    });
            }};
}

// Shares one decoder and body among the commands that act on a single machine; action alone
// selects the operation.
CommandRow machine_row(std::string name, MachineAction action, std::function<ServiceRoad()> road) {
    return {std::move(name), CommandKind::decode_and_run_on_pool,
            [action, road = std::move(road)](const CommandArgs& args) -> Result<CommandBody> {
                // Decoding as an unsigned 64-bit integer turns away -1, 2.5 and "2". Zero is a
                // valid integer and passes, so act_on_account_machine has to refuse it.
                const auto id = TRY(args.required<std::uint64_t>("machineId"));
                // data_dir is copied out because args is only a reference given to the decoder,
                // while the body runs later.
                return CommandBody(
                    [action, road, id, data_dir = args.app().data_dir]() -> Result<CommandOutput> {
                        return reply(act_on_account_machine(road(), data_dir, action, id));
                    });
            }};
}

// Takes no data folder, so a public document is fetched without reading the stored link.
Result<json> public_document(const ServiceRoad& road, std::string_view path,
                             std::string_view prefix) {
    return send_desktop_api_request(service_request(road, "GET", path), prefix);
}

} // namespace

// TRY returns the first failed add to the caller, and the rows after it are then not registered.
Result<void> register_account_commands(CommandTable& table, AccountCommandSettings settings) {
    const auto road = settings.road;
    // An empty settings.now_ms falls back to the clock function of the same name. It is wrapped in
    // std::function so that both branches of the conditional have one type.
    const auto now = settings.now_ms ? settings.now_ms : std::function<std::uint64_t()>(now_ms);

    TRY(table.add({"get_desktop_auth", CommandKind::synchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody(
                           [data_dir = args.app().data_dir]() -> Result<CommandOutput> {
                               // Three outcomes stay distinct: a store that cannot be read is an
                               // error, no link is a successful null, and a link is answered
                               // through desktop_auth_view, not as the stored record.
                               auto auth = TRY(get_desktop_auth(data_dir));
                               if (!auth)
                                   return reply(json(nullptr));
                               return reply(desktop_auth_view(*auth));
                           });
                   }}));
    TRY(table.add({"clear_desktop_auth", CommandKind::synchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody(
                           [data_dir = args.app().data_dir]() -> Result<CommandOutput> {
                               // A failed removal is returned as an error, so the null answer
                               // means the link was cleared.
                               TRY(clear_desktop_auth(data_dir));
                               return reply(json(nullptr));
                           });
                   }}));

    TRY(table.add(road_row(
        "fetch_desktop_manifest",
        [](const ServiceRoad& r, const std::filesystem::path&) {
            // The data folder parameter is unnamed because it exists only to fit the signature
            // road_row expects.
            return public_document(r, "/api/desktop/manifest",
                                   "Impossible de charger le manifeste desktop: ");
        },
        road)));
    TRY(table.add(road_row(
        "fetch_content_signals",
        [](const ServiceRoad& r, const std::filesystem::path&) {
            return public_document(r, "/api/local-ai/content-signals",
                                   "Impossible de charger les signaux contenus: ");
        },
        road)));

    TRY(table.add({"start_pairing", CommandKind::decode_and_run_on_pool,
                   [road](const CommandArgs& args) -> Result<CommandBody> {
                       // The scan may be left out; start_pairing then receives an empty optional
                       // and has to choose the device name itself.
                       auto scan = TRY(args.optional<MachineScan>("scan"));
                       return CommandBody(
                           [road, scan = std::move(scan)]() -> Result<CommandOutput> {
                               return reply(start_pairing(road(), scan));
                           });
                   }}));
    TRY(table.add({"claim_pairing", CommandKind::decode_and_run_on_pool,
                   [road, now](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<PairClaimRequest>("request"));
                       return CommandBody(
                           [road, now, request = std::move(request),
                            data_dir = args.app().data_dir]() -> Result<CommandOutput> {
                               // now() is read when the claim runs, so a link is stamped with the
                               // time of that claim and not of start-up.
                               return reply(claim_pairing(road(), data_dir, request, now()));
                           });
                   }}));
    // The function already has the signature road_row calls, so it is passed directly.
    TRY(table.add(road_row("revoke_desktop_auth", revoke_desktop_auth, road)));

    TRY(table.add({"sync_desktop_with_token", CommandKind::decode_and_run_on_pool,
                   [road](const CommandArgs& args) -> Result<CommandBody> {
                       auto scan = TRY(args.required<MachineScan>("scan"));
                       return CommandBody(
                           [road, scan = std::move(scan),
                            data_dir = args.app().data_dir]() -> Result<CommandOutput> {
                               // Gets the data folder because its token comes from the stored
                               // link. sync_desktop below gets none: its session travels in the
                               // request.
                               return reply(sync_desktop_with_token(road(), data_dir, scan));
                           });
                   }}));
    TRY(table.add({"sync_desktop", CommandKind::decode_and_run_on_pool,
                   [road](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<SyncRequest>("request"));
                       return CommandBody(
                           [road, request = std::move(request)]() -> Result<CommandOutput> {
                               return reply(sync_desktop(road(), request));
                           });
                   }}));
    // The next three rows differ only in name and action, so a change to machine_row reaches
    // sharing, revoking and deletion alike.
    TRY(table.add(machine_row("create_share_report_with_token", MachineAction::share, road)));
    TRY(table.add(
        machine_row("revoke_machine_share_with_token", MachineAction::revoke_share, road)));
    TRY(table.add(machine_row("delete_machine_with_token", MachineAction::remove, road)));
    TRY(table.add(road_row("fetch_desktop_updates_with_token", fetch_desktop_updates, road)));
    TRY(table.add({"fetch_desktop_sarvolen_with_token", CommandKind::decode_and_run_on_pool,
                   [road](const CommandArgs& args) -> Result<CommandBody> {
                       const auto id = TRY(args.required<std::uint64_t>("machineId"));
                       return CommandBody(
                           [road, id, data_dir = args.app().data_dir]() -> Result<CommandOutput> {
                               // The inner TRY unwraps the note before it becomes JSON; a failed
                               // fetch leaves the body there with its own error.
                               return reply(
                                   json(TRY(fetch_desktop_sarvolen(road(), data_dir, id))));
                           });
                   }}));

    TRY(table.add(
        {"sync_benchmark_with_token", CommandKind::decode_and_run_on_pool,
         [road](const CommandArgs& args) -> Result<CommandBody> {
             // Arguments are decoded in this order and the first bad one ends the call, before
             // anything is sent.
             auto scan = TRY(args.required<MachineScan>("scan"));
             auto benchmark = TRY(args.required<BenchmarkResult>("benchmark"));
             // A missing proof becomes JSON null, so the sync function always receives a value.
             auto proof = TRY(args.optional<json>("proof")).value_or(nullptr);
             return CommandBody([road, scan = std::move(scan), benchmark = std::move(benchmark),
                                 proof = std::move(proof),
                                 data_dir = args.app().data_dir]() -> Result<CommandOutput> {
                 return reply(sync_benchmark_with_token(road(), data_dir, scan, benchmark, proof));
             });
         }}));
    TRY(table.add({"send_feedback_with_token", CommandKind::decode_and_run_on_pool,
                   [road](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<FeedbackRequest>("request"));
                       return CommandBody(
                           [road, request = std::move(request),
                            data_dir = args.app().data_dir]() -> Result<CommandOutput> {
                               return reply(send_feedback_with_token(road(), data_dir, request));
                           });
                   }}));
    return {};
}

} // namespace kelvanor
