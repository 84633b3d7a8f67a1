// Authorizing a release manifest at its 2 MiB cap (digest, receipt and anchor
// reading, RSA verification, then the manifest parsed) against the floor of
// any signed download of that size: OpenSSL's SHA-256 of the bytes and one
// RSASSA-PKCS1-v1_5 verification called directly on a key built once.
#include "core/sha256.hpp"
#include "ratio_reporter.hpp"
#include "release/release_authorization.hpp"
#include "release/release_keys_test.hpp"
#include "release/rsa_public_key.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

namespace {

using kelvanor::json;

// Inputs for both benchmarks, prepared once. Members initialize in declaration order, so key has
// to stay above anchor, which is derived from it.
struct Fixture {
    kelvanor::test::OpensslReleaseKey key;
    kelvanor::ReleaseAnchor anchor = key.anchor();
    std::string manifest;
    std::string receipt;
    std::string signature;
    EVP_PKEY* pkey = nullptr;

    Fixture() {
        // A plausible manifest: installers listed until the cap is reached.
        json release = {{"ok", true},
                        {"product", kelvanor::kReleaseProductName},
                        {"version", "0.1.2"},
                        {"build_id", "20260813131940"},
                        {"files", json::array()}};
        std::size_t size = release.dump().size();
        // Stops 400 bytes short of the cap. One entry takes about 200 bytes, so the last one added
        // cannot carry the text past it.
        for (int i = 0; size < kelvanor::kReleaseManifestMaxBytes - 400; ++i) {
            json file = {{"name", "kelvanor-" + std::to_string(i) + ".AppImage"},
                         {"platform", "linux"},
                         {"size_bytes", 123456789},
                         {"sha256", kelvanor::sha256_hex(std::to_string(i))},
                         {"url", "/static/downloads/local-tarvelo/" + std::to_string(i)}};
            // Adds the entry's own length plus one for its comma, which saves dumping the growing
            // manifest again on each turn.
            size += file.dump().size() + 1;
            release["files"].push_back(std::move(file));
        }
        manifest = release.dump();
        // Fills the rest with spaces, which JSON allows after the value, so the text has exactly
        // the cap's length and still parses. This must come before the receipt and the signature,
        // since both are made over these final bytes.
        manifest.resize(kelvanor::kReleaseManifestMaxBytes, ' ');
        const json seal = key.receipt(manifest);
        receipt = seal.dump();
        signature = key.sign(manifest);
        // The exponent 65537 as the bytes 01 00 01. The explicit length of 3 is needed because the
        // text holds a zero byte, where a plain C string would end after one byte.
        const auto der = kelvanor::rsa_spki_der(key.modulus(), std::string("\x01\x00\x01", 3));
        // d2i_PUBKEY moves the pointer it is given past the bytes it read, so it gets this
        // separate variable.
        const unsigned char* at = reinterpret_cast<const unsigned char*>(der->data());
        pkey = d2i_PUBKEY(nullptr, &at, static_cast<long>(der->size()));
        // Stops the program before any timing if the key did not load or the program refuses its
        // own fixture.
        if (!pkey || !kelvanor::authorize_release_manifest(manifest, receipt, anchor))
            std::abort();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_AuthorizeManifestAtCap(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto release = kelvanor::authorize_release_manifest(f.manifest, f.receipt, f.anchor);
        if (!release)
            state.SkipWithError("authorization failed");
        benchmark::DoNotOptimize(release);
    }
}

// The key is already decoded, so an iteration pays for hashing and verifying only.
// EVP_DigestVerify hashes the message itself, so the manifest is read once for the digest and once
// more for the signature.
void BM_FloorDigestAndVerify(benchmark::State& state) {
    Fixture& f = fixture();
    const auto* bytes = reinterpret_cast<const unsigned char*>(f.manifest.data());
    for (auto _ : state) {
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(bytes, f.manifest.size(), digest);
        benchmark::DoNotOptimize(digest);
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // Both calls must return exactly 1. A bad signature gives 0 and other errors can be
        // negative, so a plain truth test would accept some failures.
        const bool ok =
            EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, f.pkey) == 1 &&
            EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(f.signature.data()),
                             f.signature.size(), bytes, f.manifest.size()) == 1;
        EVP_MD_CTX_free(ctx);
        if (!ok)
            state.SkipWithError("verification failed");
    }
}

BENCHMARK(BM_AuthorizeManifestAtCap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorDigestAndVerify)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Neither benchmark is registered with UseRealTime, so these names carry no suffix.
    reporter.print_ratios("BM_FloorDigestAndVerify", {"BM_AuthorizeManifestAtCap"});
    benchmark::Shutdown();
    return 0;
}
