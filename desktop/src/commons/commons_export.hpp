#pragma once
// The one-time export of an approved preview: the contribution document
// written to a new local file, an entry with its receipt added to the
// registry, and the receipt recorded in the evidence ledger once the commons
// lock is released. Nothing is sent over the network.
#include "commons/commons_requests.hpp"
#include "commons/commons_state.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "evidence/evidence_ledger.hpp"
#include "platform/app_handle.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace kelvanor {

// The file edges of exports and revocations; tests make them fail.
struct CommonsFileOps {
    // Creates the file exclusively and syncs it; a failure leaves nothing.
    std::function<IoResult<void>(const std::filesystem::path&, std::string_view)> write_exclusive;
    // Moves it into place unless the target exists in any form
    // (errc::file_exists), then syncs the folder.
    std::function<IoResult<void>(const std::filesystem::path& from,
                                 const std::filesystem::path& to)>
        rename_no_replace;
    std::function<IoResult<void>(const std::filesystem::path&)> remove;
};
CommonsFileOps default_commons_file_ops();

// True when anything is at the path, a dangling link included.
bool something_at(const std::filesystem::path& path);

// "app_data": the commons folder plus "exports"; "downloads": the download
// folder plus "Kelvanor".
Result<std::filesystem::path> commons_export_folder(const AppHandle& app,
                                                    std::string_view destination);

// Writes the document as pretty JSON to a new file, never replacing
// anything; answers its byte count. Every failure leaves nothing behind.
Result<std::uint64_t> write_commons_export_file(const std::filesystem::path& path,
                                                const json& document, const CommonsFileOps& ops);

// The export core: the result document, or the first failure's text.
Result<json> export_commons_contribution(const AppHandle& app, BenchmarkCommonsState& state,
                                         const ExportContributionRequest& request,
                                         const CommonsFileOps& ops = default_commons_file_ops());

// The command: the core, then the receipt recorded; a ledger failure is
// reported in `ledger` and the export stands.
Result<json> export_benchmark_contribution(const AppHandle& app, BenchmarkCommonsState& state,
                                           const ExportContributionRequest& request,
                                           const EvidenceLedgerEnv& ledger,
                                           const CommonsFileOps& ops = default_commons_file_ops());

// {appended, duplicate, error} of a recording; a failure is
// "receipt_persistence_failed", never the ledger's own text.
json commons_ledger_outcome(const Result<json>& recorded);

} // namespace kelvanor
