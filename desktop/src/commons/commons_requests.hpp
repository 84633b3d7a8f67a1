#pragma once
// The `request` records of the commons commands. Decoding checks presence and
// JSON type only: an object read by name (other members skipped) or an array
// of exactly the fields in declared order. Every check of a value, the schema
// included, belongs to the command that receives the record.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "machine/machine_scan.hpp"
#include "ollama/benchmark_records.hpp"

#include <cstdint>
#include <string>

namespace kelvanor {

struct PrepareContributionRequest {
    std::string schema;
    MachineScan scan;
    BenchmarkResult benchmark;
    std::string runtime;
    std::string destination;
    static Result<PrepareContributionRequest> from_value(const json& value);
};

struct ApproveContributionRequest {
    std::string schema;
    std::string request_id;
    std::string plan_sha256;
    bool privacy_acknowledged = false;
    bool not_field_proof_acknowledged = false;
    static Result<ApproveContributionRequest> from_value(const json& value);
};

struct RotatePseudonymRequest {
    std::string schema;
    bool confirmed_in_native_ui = false;
    static Result<RotatePseudonymRequest> from_value(const json& value);
};

struct ExportContributionRequest {
    std::string schema;
    std::string request_id;
    std::string plan_sha256;
    static Result<ExportContributionRequest> from_value(const json& value);
};

struct RevokeContributionRequest {
    std::string schema;
    std::string contribution_id;
    std::string document_sha256;
    bool confirmed_in_native_ui = false;
    static Result<RevokeContributionRequest> from_value(const json& value);
};

struct RevokeContributionNetworkRequest {
    std::string schema;
    std::string contribution_id;
    std::string document_sha256;
    bool confirmed_in_native_ui = false;
    static Result<RevokeContributionNetworkRequest> from_value(const json& value);
};

struct SubmitContributionNetworkRequest {
    std::string schema;
    std::uint64_t machine_id = 0;
    std::string contribution_id;
    std::string document_sha256;
    bool confirmed_in_native_ui = false;
    bool privacy_reviewed = false;
    bool not_field_proof_acknowledged = false;
    static Result<SubmitContributionNetworkRequest> from_value(const json& value);
};

} // namespace kelvanor
