#pragma once
// Everything that lives as long as the process: the pools that commands and
// servers run their work on, the locks of the files the commands own, the
// ledger's claims arms, the states commands hold between calls, and the
// states of the two loopback servers. One composition is built at start
// (app/composition) and handed to register_all_commands, so what lives for
// the whole process is read here and nowhere else. A default composition
// holds fresh objects and no claims arm: a test builds its own, and never
// shares a lock or a registry with another by accident.
#include "commons/commons_state.hpp"
#include "core/clock.hpp"
#include "evidence/evidence_ledger.hpp"
#include "history/history_archive.hpp"
#include "image/image_states.hpp"
#include "lane/lane_state.hpp"
#include "mcp/bridge_lifecycle.hpp"
#include "ollama/active_installs.hpp"
#include "platform/runtime.hpp"
#include "proof/proof_export.hpp"
#include "run_road/running_runs.hpp"

#include <memory>

namespace kelvanor {

struct Composition {
    // The worker and blocking pools, handed to every command through its
    // application handle.
    std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>();
    // The states commands hold between calls: the model pulls under way, the
    // benchmark commons' drafts, the image benchmark's run and the image
    // model library's download.
    std::shared_ptr<ActiveInstalls> installs = std::make_shared<ActiveInstalls>();
    std::shared_ptr<BenchmarkCommonsState> commons = std::make_shared<BenchmarkCommonsState>();
    std::shared_ptr<ImageBenchmarkState> image_benchmark = std::make_shared<ImageBenchmarkState>();
    std::shared_ptr<ImageModelLibraryState> image_library =
        std::make_shared<ImageModelLibraryState>();
    // The evidence ledger's lock and the claims arms installed for it.
    std::shared_ptr<EvidenceLedgerState> ledger = std::make_shared<EvidenceLedgerState>();
    // The benchmark history's lock and what was last read of its file.
    std::shared_ptr<HistoryArchiveLock> history = std::make_shared<HistoryArchiveLock>();
    // Makes one proof export, key creation included, run at a time.
    std::shared_ptr<ProofExportLock> proof_export = std::make_shared<ProofExportLock>();
    // The action lane and the read-only capability bridge, on the wall clock.
    std::shared_ptr<ActionLaneState> lane =
        std::make_shared<ActionLaneState>([] { return now_ms(); });
    std::shared_ptr<CapabilityBridgeSlot> bridge =
        std::make_shared<CapabilityBridgeSlot>([] { return now_ms(); });
    // Every run that starts outside programs for the user, while it runs:
    // the window's close stops them all before the program ends.
    std::shared_ptr<RunningRuns> runs = std::make_shared<RunningRuns>();
};

// Installs among `arms` the claims arm of every event type whose owning
// feature is built into this program, each bound to that owner's own
// validator. An owner not built yet installs nothing, so its appends are
// refused instead of being checked by a stand-in.
void install_owned_claims_arms(EvidenceClaimsArms& arms);

} // namespace kelvanor
