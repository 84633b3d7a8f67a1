#pragma once
// The user's decisions on a lane request, each taken in a native dialog
// outside the page: approval (mints the one-use capability), rejection
// (revokes it and leaves a receipt) and, through the execution, the last
// confirmation. One check before each dialog builds the dialog's texts; after
// the dialog the step takes the lock again and checks everything anew, since
// the client, the page or a restart may have changed the request meanwhile.
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "evidence/evidence_ledger.hpp"
#include "lane/lane_state.hpp"
#include "platform/app_handle.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

enum class NativeDecisionKind { approval, execution, rejection };

struct ApproveLocalActionRequest {
    std::string schema;
    std::string request_id;
    std::string plan_sha256;
    static Result<ApproveLocalActionRequest> from_value(const json& value);
};

struct RejectLocalActionRequest {
    std::string schema;
    std::string request_id;
    std::string plan_sha256;
    std::optional<std::string> reason; // none stands for "human_rejected"
    static Result<RejectLocalActionRequest> from_value(const json& value);
};

// The dialog for `kind` on the request, after the form of the digest, the
// lane, the request, its digest (byte for byte), its state, its action and
// its target are checked in that order. Changes nothing but the expiry of
// due capabilities.
Result<ConfirmDialog> check_local_action_decision(ActionLaneState& state,
                                                  std::string_view request_id,
                                                  std::string_view plan_sha256,
                                                  NativeDecisionKind kind);

// The target's detail lines of the dialog message.
Result<std::string> describe_local_action_target(const LocalActionRequest& request);

// Applies an approval the user accepted in the dialog of `accepted`: the
// request's view, in declared order.
Result<ordered_json> approve_local_action(ActionLaneState& state,
                                          const ApproveLocalActionRequest& request,
                                          NativeDecisionKind accepted);

struct LocalActionRejection {
    ordered_json request; // the view of the rejected request
    json receipt;
};
// Applies a rejection the user accepted: the view and the decision receipt,
// both built under the lock.
Result<LocalActionRejection> reject_local_action(ActionLaneState& state,
                                                 const RejectLocalActionRequest& request,
                                                 NativeDecisionKind accepted);

// The reply's `ledger` block for the recorder's answer. A failed record is
// no failure of the command: the request keeps its final state.
json receipt_ledger_block(const Result<json>& recorded);

// The page's two decision commands: check, dialog, step; the rejection then
// records its receipt once the lane lock is released.
Result<ordered_json> request_native_local_action_approval(const AppHandle& app,
                                                          ActionLaneState& state,
                                                          const ApproveLocalActionRequest& request);
Result<json> request_native_local_action_rejection(const AppHandle& app, ActionLaneState& state,
                                                   const RejectLocalActionRequest& request,
                                                   const EvidenceLedgerEnv& ledger);

} // namespace kelvanor
