#pragma once
// The two documents that authorise a release manifest, as the check reads
// them: the trust anchor (ReleaseTrust) and the publication receipt. Each is
// a strict record, an object holding exactly its members, each of its JSON
// type; anything else reads as none and is refused as unreadable.
#include "core/json_reader.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

struct ReleaseJwk {
    std::string kty;
    std::string alg;
    std::string use;
    std::vector<std::string> key_ops;
    std::string n;
    std::string e;
};

struct ReleaseTrustRecord {
    bool ok = false;
    std::string schema;
    std::string key_id;
    std::string algorithm;
    std::string spki_sha256;
    ReleaseJwk jwk;              // public_key.jwk
    std::string modulus_base64;  // public_key's
    std::string exponent_base64; // public_key's
};

struct ReleaseReceiptRecord {
    bool ok = false;
    std::string schema;
    std::string key_id;
    std::string algorithm;
    std::string manifest_sha256;
    std::string signed_at;
    std::string signature_base64;
};

std::optional<ReleaseTrustRecord> read_release_trust(const json& anchor);
std::optional<ReleaseReceiptRecord> read_release_receipt(const json& receipt);

} // namespace kelvanor
