#pragma once
// The import request as the command has checked it, in the two steps the
// user meets: the schema, the plan and the consent before any dialog, then
// the observations once the folder is confirmed. Only these checks make the
// two values, so the evaluation core, which takes the second, never checks
// the request again.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "tolvenar_stack_arena/stack_run_request.hpp"

namespace kelvanor {

// The schema, the plan and the consent passed. Refers to the request, which
// must outlive it.
class CheckedImportRequest {
  public:
    static Result<CheckedImportRequest> check(const EvaluateTolvenarStackArtifactRequest& request);
    const EvaluateTolvenarStackArtifactRequest& request() const { return *request_; }

  private:
    explicit CheckedImportRequest(const EvaluateTolvenarStackArtifactRequest& request)
        : request_(&request) {}
    const EvaluateTolvenarStackArtifactRequest* request_;
};

// The observations passed too, with the cost they normalise to.
class ValidatedImportRequest {
  public:
    static Result<ValidatedImportRequest> check(const CheckedImportRequest& checked);
    const EvaluateTolvenarStackArtifactRequest& request() const { return *request_; }
    const json& cost() const { return cost_; }

  private:
    ValidatedImportRequest(const EvaluateTolvenarStackArtifactRequest& request, json cost)
        : request_(&request), cost_(std::move(cost)) {}
    const EvaluateTolvenarStackArtifactRequest* request_;
    json cost_;
};

} // namespace kelvanor
