/*
 * Saves a local benchmark to the account in two posts, the machine's scan first and then the
 * measurement with its proof. The second body refers to the machine by the scan's machine_key, and
 * the machine from the first reply is placed in the second reply, so the caller receives one
 * value. A failure at any step returns that step's error alone.
 */
#include "account/benchmark_sync.hpp"

#include "account/desktop_auth.hpp"
#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "proof/benchmark_envelope.hpp"

#include <cmath>

namespace kelvanor {

json benchmark_sync_body(const MachineScan& scan, const BenchmarkResult& benchmark,
                         const json& proof) {
    // JSON has no NaN or infinity, so such a rate is sent as null, while 12.5 or 0 goes out as it
    // is.
    const double rate = benchmark.estimated_tokens_per_second;
    const json record = {
        {"backend", "ollama"},
        {"context_tokens", benchmark.estimated_tokens},
        {"elapsed_ms", benchmark.elapsed_ms},
        {"model_name", benchmark.model},
        {"notes", "Mesure locale Kelvanor sans prompt ni sortie brute."},
        {"prompt_type", "short-local"},
        {"success", benchmark.success},
        {"tokens_per_second", std::isfinite(rate) ? json(rate) : json(nullptr)},
    };
    return {{"benchmark", record}, {"machine_key", scan.machine_key}, {"proof", proof}};
}

json with_synced_machine(json benchmark_reply, const json& machine_reply) {
    // Setting a key on an array or a string would throw, so a reply that is not an object is
    // returned unchanged.
    if (!benchmark_reply.is_object())
        return benchmark_reply;
    const json* machine = find_json_member(machine_reply, "machine");
    // {"id":4} with {"machine":{"id":7}} becomes {"id":4,"machine":{"id":7}}. A machine already in
    // the benchmark reply is replaced, by null if the sync reply has none.
    benchmark_reply["machine"] = machine ? *machine : json(nullptr);
    return benchmark_reply;
}

Result<json> sync_benchmark_with_token(const ServiceRoad& road,
                                       const std::filesystem::path& data_dir,
                                       const MachineScan& scan, const BenchmarkResult& benchmark,
                                       const json& proof) {
    const SecretBytes token = TRY(load_desktop_token(data_dir, kMissingTokenText));
    const json machine_reply = TRY(send_desktop_api_request(
        service_request(road, "POST", "/api/desktop/sync", &token, serialize_machine_scan(scan)),
        "Impossible de synchroniser la machine avant benchmark: "));
    // A proof refused here stops the benchmark post, though the machine sync has already gone
    // through. The body below carries the value this check returns, not the caller's argument.
    const json checked = TRY(check_benchmark_proof_envelope(proof));
    json benchmark_reply = TRY(send_desktop_api_request(
        service_request(road, "POST", "/api/desktop/benchmarks", &token,
                        canonical_text(benchmark_sync_body(scan, benchmark, checked))),
        "Impossible de synchroniser le benchmark: "));
    return with_synced_machine(std::move(benchmark_reply), machine_reply);
}

} // namespace kelvanor
