#pragma once
// The local action lane's receipts in the ledger: the ledger's own check of
// a receipt, and its recorder. The lane builds and seals a receipt when the
// user rejects a request in the native dialog and after an approved action
// has run (completed or failed), then hands it to the recorder once.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "evidence/evidence_ledger.hpp"
#include "evidence/local_action_receipt_record.hpp"
#include "platform/app_handle.hpp"

namespace kelvanor {

inline constexpr std::string_view kLocalActionReceiptSchema = "kelvanor.local_action_receipt.v0";
inline constexpr std::string_view kLocalActionContractVersion = "2026-07-28-native-consent-v1";

// Contract, flags, started against state and decision, then the receipt's
// own integrity block (checked last, in the ledger's number form).
Result<void> validate_local_action_receipt(const json& receipt);
// The same check on a receipt already read; `receipt` is the document it was
// read from, whose integrity block is checked last.
Result<void> check_local_action_receipt(const LocalActionReceiptRecord& record,
                                        const json& receipt);

// Checks the sealed receipt before the ledger lock is taken, records it as
// "local_action_execution_recorded" when "/execution/started" is true and
// as "local_action_decision_recorded" otherwise, and answers the append
// result ("kelvanor.evidence_append_result.v1": `appended`, `duplicate`,
// `ledger`). The same receipt twice answers `duplicate` and writes nothing;
// any failure leaves the file as it was. Never throws.
Result<json> record_local_action_evidence(const AppHandle& app, const json& receipt,
                                          const EvidenceLedgerEnv& env);

} // namespace kelvanor
