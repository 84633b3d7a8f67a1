/*
 * Loads this installation's signing seed from disk, or makes and stores one, and derives the
 * public key and its id from it. A caller that may create the key goes through
 * ensure_proof_key_folder and then read_or_create_proof_key_file, because creation writes into
 * that folder. read_local_proof_key_id shares the reading and parsing but has no path to creation.
 * Both end in key_from_seed, so a stored key meets the same checks whoever asks for it.
 */
#include "proof/proof_signing_key.hpp"

#include "core/random_id.hpp"
#include "core/sha256.hpp"
#include "platform/file_io.hpp"
#include "platform/secret_seal.hpp"
#include "platform/state_file.hpp"

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// A sealed seed is under a hundred bytes; a larger file holds no key.
constexpr std::size_t kKeyFileCap = 4096;

// The public key is not stored: it is derived from the seed at each load, before the seed is moved
// into the result.
std::optional<ProofSigningKey> key_from_seed(SecretBytes seed) {
    auto public_key = ed25519_public_key(seed.view());
    if (!public_key)
        return std::nullopt;
    return ProofSigningKey{std::move(seed), *public_key};
}

// The sealed seed is written under the temporary name, then renamed, and the key is handed out
// only once its file is in place, so nothing is signed with a key that was not kept.
Result<ProofSigningKey> create_proof_key(const fs::path& path) {
    std::string fresh(kEd25519SeedBytes, '\0');
    fill_random({reinterpret_cast<std::uint8_t*>(fresh.data()), fresh.size()});
    SecretBytes seed(std::move(fresh));
    auto sealed = seal_secret(path.parent_path(), seed.view());
    if (!sealed)
        return fail("Ecriture temporaire de la cle locale impossible.");
    const fs::path temporary = path.parent_path() / std::string(kProofKeyTempFileName);
    // A temporary left by an interrupted creation is stale.
    (void)remove_file(temporary);
    if (!write_exclusive_file(temporary, *sealed, FileSecrecy::secret))
        return fail("Ecriture temporaire de la cle locale impossible.");
    // Never over a key file that appeared meanwhile (another running copy
    // of the program): its bundles would lose their key.
    if (!rename_no_replace(temporary, path)) {
        (void)remove_file(temporary);
        // Losing that race is an error here, not a retry; a later call finds the other file and
        // reads it.
        return fail("Activation de la cle locale de preuve impossible.");
    }
    auto key = key_from_seed(std::move(seed));
    if (!key)
        return fail("Cle locale de preuve invalide.");
    return std::move(*key);
}

} // namespace

// The 12 characters of prefix and 24 digits, which spell the first 12 bytes of the digest, make an
// id of 36 characters that depends on the public key alone.
std::string proof_key_id(const Ed25519PublicKey& public_key) {
    const auto digest = sha256(
        std::string_view(reinterpret_cast<const char*>(public_key.data()), public_key.size()));
    return "local-proof-" + to_lower_hex(digest.data(), digest.size()).substr(0, 24);
}

Result<fs::path> proof_key_path(const AppHandle& app) {
    // An empty folder would turn the file name into a path relative to the working directory.
    if (app.data_dir.empty())
        return fail("Dossier local de signature indisponible.");
    return app.data_dir / std::string(kProofKeyFileName);
}

Result<fs::path> ensure_proof_key_folder(const AppHandle& app) {
    auto path = TRY(proof_key_path(app));
    if (!ensure_private_dir(path.parent_path()))
        return fail("Creation du dossier local de signature impossible.");
    return path;
}

std::optional<ProofSigningKey> proof_key_from_content(const fs::path& data_dir,
                                                      std::string_view content) {
    // The length alone decides: exactly 32 bytes are taken as a seed with no attempt to unseal
    // them, while 31 or 33 bytes are treated as sealed text.
    if (content.size() == kEd25519SeedBytes)
        return key_from_seed(SecretBytes(std::string(content)));
    auto seed = unseal_secret(data_dir, content);
    if (!seed || seed->size() != kEd25519SeedBytes)
        return std::nullopt;
    return key_from_seed(std::move(*seed));
}

Result<ProofSigningKey> read_or_create_proof_key_file(const fs::path& path) {
    // Only "no such file" means there is no key yet.
    const auto info = inspect_path(path);
    if (!info)
        return fail("Lecture de la cle locale impossible.");
    if (info->kind == PathKind::absent)
        return create_proof_key(path);
    auto content = read_regular_file(path, kKeyFileCap);
    if (!content) {
        // A file above 4096 bytes cannot be a key, so it gets the invalid-key text and not the
        // reading one.
        if (content.error() == std::errc::file_too_large)
            return fail("Cle locale de preuve invalide.");
        return fail("Lecture de la cle locale impossible.");
    }
    // The content may be the bare seed itself, so it is held as a secret as soon as it is read.
    const SecretBytes held(std::move(*content));
    auto key = proof_key_from_content(path.parent_path(), held.view());
    if (!key)
        return fail("Cle locale de preuve invalide.");
    return std::move(*key);
}

// Each failure becomes an empty result, so the caller cannot tell a missing key from an unreadable
// or invalid one.
std::optional<std::string> read_local_proof_key_id(const AppHandle& app) {
    auto path = proof_key_path(app);
    if (!path)
        return std::nullopt;
    auto content = read_regular_file(*path, kKeyFileCap);
    if (!content)
        return std::nullopt;
    const SecretBytes held(std::move(*content));
    auto key = proof_key_from_content(path->parent_path(), held.view());
    if (!key)
        return std::nullopt;
    return proof_key_id(key->public_key);
}

} // namespace kelvanor
