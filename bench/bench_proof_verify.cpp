// Verifying a proof bundle at its 4 MiB cap, holding a full 500-entry ledger
// and a 2 MiB passport, against the floor of what any signed document of
// that size costs: SHA-256 of its compact text and one Ed25519 verification.
// The verify command runs on the main thread, so the absolute time counts too.
#include "core/canonical_json.hpp"
#include "core/sha256.hpp"
#include "evidence/ledger_fixtures_test.hpp"
#include "proof/passport_check.hpp"
#include "proof/proof_bundle.hpp"
#include "proof/proof_fixtures_test.hpp"
#include "ratio_reporter.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

using kelvanor::json;

struct Fixture {
    kelvanor::ProofSigningKey key = kelvanor::test::key_from_seed_byte(9);
    json bundle;
    std::string compact;
    kelvanor::Ed25519PublicKey public_key = key.public_key;
    kelvanor::Ed25519Signature signature{};

    Fixture() {
        json passport = kelvanor::test::sealed_passport();
        passport["padding"] = "";
        passport["padding"] =
            std::string(kelvanor::kPassportMaxBytes - kelvanor::compact_json_size(passport), 'p');
        kelvanor::test::seal_passport(passport);
        auto built = kelvanor::build_proof_bundle(
            passport, kelvanor::test::ledger_with_entries(500), key, 1'765'000'000'000);
        if (!built)
            std::abort();
        bundle = std::move(*built);
        // Members the format does not name are signed like the others: fill
        // the bundle up to its cap and sign it again.
        bundle["padding"] = "";
        bundle["padding"] =
            std::string(kelvanor::kProofBundleMaxBytes - kelvanor::compact_json_size(bundle), 'b');
        const std::string digest = kelvanor::canonical_digest_without(
            bundle, {"integrity", "signature"}, kelvanor::FloatForm::ecmascript);
        bundle["integrity"]["digest"] = digest;
        signature = *kelvanor::ed25519_sign(key.seed.view(), digest);
        bundle["signature"]["signature_base64"] = kelvanor::base64_encode(
            {reinterpret_cast<const char*>(signature.data()), signature.size()});
        compact = kelvanor::canonical_text(bundle, kelvanor::FloatForm::ecmascript);
        if (compact.size() != kelvanor::kProofBundleMaxBytes ||
            !kelvanor::verify_proof_bundle(bundle))
            std::abort();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_VerifyBundleAtCap(benchmark::State& state) {
    const json& bundle = fixture().bundle;
    for (auto _ : state) {
        auto summary = kelvanor::verify_proof_bundle(bundle);
        if (!summary)
            state.SkipWithError("verification failed");
        benchmark::DoNotOptimize(summary);
    }
}

void BM_FloorHashAndVerifyOnce(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        const std::string digest = kelvanor::sha256_hex(f.compact);
        benchmark::DoNotOptimize(digest);
        benchmark::DoNotOptimize(kelvanor::ed25519_verify(
            f.public_key, f.bundle["integrity"]["digest"].get<std::string>(), f.signature));
    }
}

BENCHMARK(BM_VerifyBundleAtCap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorHashAndVerifyOnce)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_FloorHashAndVerifyOnce", {"BM_VerifyBundleAtCap"});
    benchmark::Shutdown();
    return 0;
}
