#pragma once
// The maker's service's two receipts kept in an export entry: the receipt of
// an accepted submission and the receipt of its withdrawal. Only their form
// and their binding to the entry are checked; the declared digest is the
// service's own correlation value, reported as written.
#include "commons/commons_server_receipt_record.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <string>
#include <string_view>

namespace kelvanor {

struct CommonsEntryIdentity {
    std::string_view contribution_id;
    std::string_view observation_sha256;
    std::string_view document_sha256;
};

// Each answers the declared digest.
Result<std::string> validate_commons_server_receipt(const json& receipt,
                                                    const CommonsEntryIdentity& expected);
Result<std::string> validate_commons_server_revocation(const json& receipt,
                                                       const CommonsEntryIdentity& expected);
// The same checks on a receipt already read, of the matching kind.
Result<std::string> check_commons_server_receipt(const CommonsServerReceiptRecord& receipt,
                                                 const CommonsEntryIdentity& expected);
Result<std::string> check_commons_server_revocation(const CommonsServerReceiptRecord& receipt,
                                                    const CommonsEntryIdentity& expected);

} // namespace kelvanor
