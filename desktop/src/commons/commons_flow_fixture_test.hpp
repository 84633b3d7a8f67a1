/*
 * Gives each test a fresh folder tree and a fresh state object, then drives the prepare, approve,
 * export, revoke and status calls against them. The JSON view that prepare returns under `request`
 * carries the id and plan digest that approve and export_ send back, and the export result in turn
 * feeds revoke. Time and file faults come from members that the callbacks read at each call, so a
 * test can change them between two steps.
 */
#pragma once
// A temporary application-data and download folder, a clock moved by hand,
// and the commons operations run through them with file edges that a test
// can make fail.
#include "commons/commons_consent.hpp"
#include "commons/commons_export.hpp"
#include "commons/commons_fixtures_test.hpp"
#include "commons/commons_revoke.hpp"
#include "commons/commons_status.hpp"
#include "support/temp_app_dir.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace kelvanor::test {

class CommonsFlow : public ::testing::Test {
  protected:
    // temp_ and clock_ are declared before state_, so both exist by the time the state receives
    // its clock callback.
    CommonsFlow()
        : state_(std::make_shared<BenchmarkCommonsState>([this] { return clock_.load(); })) {
        // The variable is process-wide, hence the unsetenv in the destructor. setenv copies the
        // text, so the temporary path may go.
        setenv("XDG_DOWNLOAD_DIR", downloads().c_str(), 1);
        const CommonsFileOps real = default_commons_file_ops();
        ops_.write_exclusive = real.write_exclusive;
        ops_.rename_no_replace = [this, real](const std::filesystem::path& from,
                                              const std::filesystem::path& to) {
            if (fail_renames_)
                return IoResult<void>(fail_errno(EIO));
            return real.rename_no_replace(from, to);
        };
        // Only exported files resist: the clean-up of other files still works.
        ops_.remove = [this, real](const std::filesystem::path& p) {
            // The parent folder's name decides: a file under `exports` is refused with EBUSY,
            // while one under `Downloads/Kelvanor` or `revocations` is still removed.
            if (fail_removals_ && p.parent_path().filename() == "exports")
                return IoResult<void>(fail_errno(EBUSY));
            return real.remove(p);
        };
    }
    ~CommonsFlow() override { unsetenv("XDG_DOWNLOAD_DIR"); }

    std::filesystem::path downloads() const { return temp_.root() / "Downloads"; }
    std::filesystem::path commons() const { return temp_.app_data() / "benchmark-commons"; }
    std::filesystem::path registry_path() const { return commons() / "registry-v1.json"; }
    AppHandle app() const { return AppHandle{temp_.app_data(), nullptr, nullptr}; }

    PrepareContributionRequest request(std::uint64_t measured_at = kNow - 60'000,
                                       const char* destination = "app_data") const {
        auto r = commons_request(measured_at);
        r.destination = destination;
        return r;
    }
    Result<json> prepare(const PrepareContributionRequest& r) {
        return prepare_benchmark_contribution(app(), *state_, r);
    }
    Result<json> approve(const json& view, bool acknowledged = true) {
        return approve_benchmark_contribution(
            *state_, {"kelvanor.benchmark_commons.approve_request.v1", view["request_id"],
                      view["plan_sha256"], acknowledged, true});
    }
    Result<json> export_(const json& view) {
        return export_commons_contribution(app(), *state_,
                                           {"kelvanor.benchmark_commons.export_request.v1",
                                            view["request_id"], view["plan_sha256"]},
                                           ops_);
    }
    // Takes either a whole export result, whose `receipt` is then used, or a bare object that
    // names the contribution itself.
    Result<json> revoke(const json& entry_or_result, bool confirmed = true) {
        const json& named =
            entry_or_result.contains("receipt") ? entry_or_result["receipt"] : entry_or_result;
        return revoke_commons_export(app(), *state_,
                                     {"kelvanor.benchmark_commons.revoke_request.v1",
                                      named["contribution_id"], named["document_sha256"],
                                      confirmed},
                                     ops_);
    }
    // More than a read: the tests rely on it to prune expired previews and to create the registry
    // file.
    Result<json> status() { return get_benchmark_commons_status(app(), *state_); }
    // Prepared, approved and exported at the current time.
    json exported(const PrepareContributionRequest& r) {
        const json view = prepare(r).value()["request"];
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(approve(view));
        return export_(view).value();
    }
    json registry_on_disk() const { return json::parse(read_text_file(registry_path())); }

    TempAppDir temp_;
    std::atomic<std::uint64_t> clock_{kNow};
    std::shared_ptr<BenchmarkCommonsState> state_;
    CommonsFileOps ops_;
    bool fail_renames_ = false;
    bool fail_removals_ = false;
};

} // namespace kelvanor::test
