// @ts-check
// "Tester l'app" and "Copier rapport app" in the release strip.

import { RELEASE_UPDATE_POLICY as policy } from "../bootstrap.js";

import { backend } from "../shell/backend.js";
import { writeClipboard } from "../shell/clipboard.js";
import { fill, h, setDisabled, setText } from "../shell/dom.js";
import { els } from "../shell/elements.js";
import { errorText } from "../shell/error-text.js";
import { setStatus } from "../shell/status.js";
import { ollamaRuntimeLabel } from "../machine/scan-facts.js";
import { fetchReleaseForCheck, formatBytes, releaseProof, renderReleaseMetadata, shortHash } from "../release/release-view.js";
import { betaReportMarkdown as reportMarkdown } from "./beta-report-text.js";
import { betaSelfTestRows, selfTestAlert } from "./self-test.js";
import { refreshAuthState } from "../account/account-view.js";
import { readDesktopManifest, recordSelfTestAnswer } from "../release/release-slices.js";
import { accountLink } from "../account/account-link.js";
import { lastVaultPath } from "../local-exports/vault-path.js";
import { readCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readCompatibility, readScan } from "../machine/machine-slices.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("beta/self-test-view", ["demoDesktopManifest"]);
const above = handIns.use;
export const provideSelfTestViewNeighbours = handIns.provide;

export function betaReportMarkdown() {
  const scan = readScan();
  return reportMarkdown({
    proof: releaseProof(),
    manifest: readDesktopManifest(),
    compatibility: readCompatibility(),
    scan,
    runtimeLabel: scan ? ollamaRuntimeLabel(scan) : "",
    syncedMachineId: accountLink().machineId,
    hasBenchmark: Boolean(readCurrentBenchmark()),
    vaultPath: lastVaultPath(),
    nowIso: new Date().toISOString(),
  });
}

// A refused clipboard leaves the status line as it was.
export async function copyBetaReport() {
  const copied = await writeClipboard(betaReportMarkdown());
  if (copied) setStatus("Rapport app copié", "ok");
  return copied;
}

// One row: "OK · label" or "KO · label" in bold, the detail beneath; both
// texts go in as text.
export function selfTestLine(ok, label, detail) {
  return h(
    "div",
    { class: `self-test-line ${ok ? "ok" : "bad"}` },
    h("strong", {}, `${ok ? "OK" : "KO"} · ${label}`),
    detail ? h("small", {}, detail) : null,
  );
}

function showResult(kind, ...children) {
  const box = els.selfTestResult;
  if (!box) return;
  box.className = `self-test-result${kind ? ` ${kind}` : ""}`;
  fill(box, ...children);
}

export async function runBetaSelfTest() {
  setDisabled(els.selfTestBtn, true);
  showResult("is-running", "Auto-test app en cours...");
  setStatus("Auto-test app...");
  try {
    const rows = await betaSelfTestRows({
      fetchDesktopManifest: () => backend.call("fetch_desktop_manifest"),
      fetchRelease: () => fetchReleaseForCheck(readDesktopManifest() ?? above.demoDesktopManifest()),
      getDesktopAuth: () => backend.call("get_desktop_auth", {}),
      fetchUpdates: () => backend.call("fetch_desktop_updates_with_token", {}),
      scan: readScan(),
      releaseValid: (release) => policy.releaseAuthorizationValid(release),
      formatBytes,
      shortHash,
      keepManifest: (manifest) => recordSelfTestAnswer({ manifest }),
      keepRelease: (release) => recordSelfTestAnswer({ release }),
      renderRelease: renderReleaseMetadata,
    });
    const alert = selfTestAlert(rows);
    showResult(alert ? "bad" : "ok", rows.map((entry) => selfTestLine(entry.ok, entry.label, entry.detail)));
    if (alert) setStatus("Auto-test app avec alerte", "warn");
    else setStatus("Auto-test app OK", "ok");
  } catch (error) {
    const message = errorText(error) || "Auto-test app interrompu";
    showResult("bad");
    setText(els.selfTestResult, message);
    setStatus(message, "bad");
  } finally {
    setDisabled(els.selfTestBtn, false);
    try {
      await refreshAuthState();
    } catch {
      // The account panel keeps its last state.
    }
  }
}
