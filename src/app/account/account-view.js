// @ts-check
// The account panel's link side: pairing with its poll, the account state
// refresh, the top-bar button, disconnecting, and opening the maker's site.
// Service texts go in as text, never as markup.
import { els } from "../shell/elements.js";
import { setStatus } from "../shell/status.js";
import { backend } from "../shell/backend.js";
import { errorText } from "../shell/error-text.js";
import { writeClipboard } from "../shell/clipboard.js";
import { openExternalPage } from "../shell/external-links.js";
import { h, fill, setDisabled, setText } from "../shell/dom.js";

import { absolutize, makerSiteName, pairingAddress, pairingPollStep, PAIRING_POLL_MS } from "./account-text.js";
import { pageStore } from "../page-store.js";
import { accountLink, forgetSyncedBenchmark, forgetSyncedMachine, recordAccountConnected, watchAccountLink } from "./account-link.js";
import { forgetAccountSteps } from "../readiness/readiness-proof.js";
import { readCurrentBenchmark, watchCurrentBenchmark } from "../benchmark/current-benchmark.js";
import { readScan } from "../machine/machine-slices.js";

// The pairing waiting to be claimed, its address and the poll's timer and
// attempts, kept while the page is open.
export const pairing = { pending: null, pendingUrl: "", pollTimer: null, pollAttempts: 0 };

// The poll's timer; tests hand in their own clock.
export const pairingTimers = {
  every: (fn, ms) => setInterval(fn, ms),
  clear: (handle) => clearInterval(handle),
};

// Opens an address of the maker's site in the user's browser, through the
// backend's allow-list inside the window. Answers the absolute address.
export async function openKelvanorUrl(path) {
  const url = absolutize(path);
  await openExternalPage(url);
  return url;
}

// Links of the page that point at the maker's site carry only their path;
// the origin comes from the setting, so the page holds no copy of it.
export function applyMakerSiteLinks(root = document) {
  for (const element of root.querySelectorAll("[data-maker-path]")) {
    const url = absolutize(element.getAttribute("data-maker-path"));
    element.setAttribute("data-open-url", url);
    if (element.tagName === "A") element.setAttribute("href", url);
  }
}

function setPairBox(title, line, link) {
  fill(els.pairBox, h("strong", {}, title), h("br"), line, link ? [" ", link] : []);
}

function matches(element, pattern) {
  return pattern.test(element?.textContent ?? "");
}

function showEmptyList(text) {
  if (!els.updatesList) return;
  els.updatesList.className = "list empty";
  els.updatesList.textContent = text;
}

export function stopPairingPolling() {
  if (pairing.pollTimer !== null) pairingTimers.clear(pairing.pollTimer);
  pairing.pollTimer = null;
}

// `claim` stands in for the silent claim in tests.
export function beginPairingPolling({ claim = () => claimPairing({ silentPending: true }) } = {}) {
  stopPairingPolling();
  pairing.pollAttempts = 0;
  pairing.pollTimer = pairingTimers.every(() => {
    pairing.pollAttempts += 1;
    const step = pairingPollStep(pairing.pending, pairing.pollAttempts);
    if (step === "stop") {
      stopPairingPolling();
    } else if (step === "expire") {
      stopPairingPolling();
      setStatus("Connexion en attente. Valide sur le site ou rouvre la page.", "warn");
    } else {
      // A tick never waits for the claim of the previous one.
      Promise.resolve(claim()).catch(() => {});
    }
  }, PAIRING_POLL_MS);
}

export async function startPairing() {
  setStatus("Connexion au compte...");
  setDisabled(els.pairBtn, true);
  setDisabled(els.topAccountBtn, true);
  setText(els.topAccountBtn, "Connexion...");
  try {
    const reply = await backend.call("start_pairing", { scan: readScan() ?? null });
    pairing.pending = reply;
    pairing.pendingUrl = pairingAddress(reply);
    setDisabled(els.claimBtn, false);
    setDisabled(els.openPairBtn, false);
    setPairBox(
      "Connexion en attente",
      `Valide sur ${makerSiteName()}. L'app se connecte ensuite.`,
      h("a", { href: pairing.pendingUrl }, "Ouvrir la validation"),
    );
    await openKelvanorUrl(pairing.pendingUrl).catch(() => {});
    await writeClipboard(pairing.pendingUrl);
    beginPairingPolling();
    setStatus("Page ouverte. En attente de validation.", "ok");
  } catch (error) {
    setStatus(errorText(error), "bad");
  } finally {
    setDisabled(els.pairBtn, false);
    setDisabled(els.topAccountBtn, false);
    await refreshAuthState().catch(() => {});
  }
}

export async function openPairingPage() {
  if (!pairing.pendingUrl) {
    setStatus("Aucune URL pairing en attente", "bad");
    return;
  }
  try {
    await openKelvanorUrl(pairing.pendingUrl);
    setStatus("Page de connexion ouverte", "ok");
  } catch (error) {
    setStatus(errorText(error), "bad");
  }
}

export async function claimPairing({ silentPending = false } = {}) {
  const pending = pairing.pending;
  if (!pending?.code || !pending?.poll_token) {
    setStatus("Aucune connexion en attente", "bad");
    return;
  }
  setDisabled(els.claimBtn, true);
  if (!silentPending) setStatus("Vérification...");
  try {
    const reply = await backend.call("claim_pairing", { request: { code: pending.code, poll_token: pending.poll_token } });
    if (reply?.status === "pending") {
      setDisabled(els.claimBtn, false);
      setText(els.syncState, "en attente");
      if (!silentPending) setStatus("Pas encore validé sur le site", "warn");
      return;
    }
    // Any other reply ends the wait, but only a stored link is a connection:
    // an expired or refused pairing has to be started again.
    stopPairingPolling();
    pairing.pending = null;
    pairing.pendingUrl = "";
    setDisabled(els.claimBtn, true);
    setDisabled(els.openPairBtn, true);
    await refreshAuthState();
    if (reply?.desktop_linked === true) setStatus("Compte connecté", "ok");
    else setStatus("Connexion expirée ou refusée : recommence la connexion.", "bad");
  } catch (error) {
    setDisabled(els.claimBtn, false);
    if (!silentPending) setStatus(errorText(error), "bad");
  }
}

function showLinked(auth) {
  const hasScan = Boolean(readScan());
  setText(els.syncState, "connecté");
  setText(els.topAccountBtn, "Connecté");
  setText(els.pairBtn, "Changer");
  setDisabled(els.syncBtn, !hasScan);
  setDisabled(els.syncBenchmarkBtn, !(hasScan && readCurrentBenchmark()));
  setDisabled(els.shareReportBtn, accountLink().machineId === null);
  for (const button of [els.feedbackBtn, els.refreshUpdatesBtn, els.disconnectBtn]) setDisabled(button, false);
  setDisabled(els.openPairBtn, true);
  setDisabled(els.claimBtn, true);
  setPairBox("Connecté", auth?.account_email || "compte Kelvanor");
  if (matches(els.syncResult, /connecte ton compte|compte non connecté|analyse ce pc avant/i)) {
    setText(
      els.syncResult,
      hasScan
        ? `Compte connecté. Sauvegarde ce PC pour le retrouver sur ${makerSiteName()}.`
        : "Compte connecté. Analyse ce PC avant de le sauvegarder.",
    );
  }
  if (matches(els.feedbackResult, /connecte (?:le|ton) compte/i)) {
    setText(els.feedbackResult, "Compte connecté. Décris le problème observé puis envoie le retour.");
  }
  if (matches(els.updatesList, /connecte ton compte/i)) showEmptyList("Compte connecté. Actualise pour retrouver tes machines.");
}

function showUnlinked() {
  const waiting = Boolean(pairing.pendingUrl);
  forgetSyncedBenchmark();
  setText(els.syncState, waiting ? "en attente" : "non connecté");
  setText(els.topAccountBtn, waiting ? "En attente" : "Compte");
  setText(els.pairBtn, waiting ? "Recommencer" : "Connecter");
  for (const button of [els.syncBtn, els.syncBenchmarkBtn, els.feedbackBtn, els.shareReportBtn, els.refreshUpdatesBtn, els.disconnectBtn]) {
    setDisabled(button, true);
  }
  setDisabled(els.openPairBtn, !waiting);
  setDisabled(els.claimBtn, !pairing.pending);
  if (waiting) return;
  setPairBox("Compte non connecté", "Sauvegarde ce PC, tes modèles et tes benchmarks.");
  setText(els.syncResult, `Connecte ton compte pour retrouver ce PC sur ${makerSiteName()}.`);
  showEmptyList("Connecte ton compte pour retrouver tes machines.");
  setText(els.feedbackResult, "Connecte le compte pour envoyer un retour lié au scan visible dans l'app.");
}

// Reads the stored link and sets the panel from it; a failed read rejects
// and leaves the panel as it was.
export async function refreshAuthState() {
  const auth = await backend.call("get_desktop_auth", {});
  const connected = auth !== null && auth !== undefined;
  recordAccountConnected(connected);
  if (connected) showLinked(auth);
  else showUnlinked();
}

export async function handleTopAccountClick() {
  try {
    const auth = await backend.call("get_desktop_auth", {});
    if (auth !== null && auth !== undefined) {
      await openKelvanorUrl("/compte");
      setStatus("Compte Kelvanor ouvert dans le navigateur", "ok");
    } else if (pairing.pendingUrl) {
      await openPairingPage();
    } else {
      await startPairing();
    }
  } catch (error) {
    setStatus(errorText(error), "bad");
  }
}

export async function disconnectDesktop() {
  // The browser demo holds no link to revoke: only the page's account
  // variables are reset, and the demo account reads as linked again.
  if (!backend.isDemo) {
    try {
      await backend.call("revoke_desktop_auth", {});
    } catch (error) {
      try {
        await backend.call("clear_desktop_auth", {});
      } catch (clearError) {
        setStatus(errorText(clearError), "bad");
        return;
      }
      setStatus(`Token local supprime, revocation serveur non confirmee: ${errorText(error)}`, "warn");
    }
  }
  pairing.pending = null;
  pairing.pendingUrl = "";
  stopPairingPolling();
  pageStore.batch(() => {
    forgetSyncedMachine();
    recordAccountConnected(false);
    forgetAccountSteps();
  });
  setDisabled(els.openPairBtn, true);
  setDisabled(els.shareReportBtn, true);
  await refreshAuthState().catch(() => {});
  setStatus("Compte desktop deconnecte", "ok");
}

// The benchmark's sync button follows the current benchmark, whoever
// measured it, while the account is connected.
function drawBenchmarkSyncControl() {
  if (accountLink().connected) setDisabled(els.syncBenchmarkBtn, !(readScan() && readCurrentBenchmark()));
}
watchCurrentBenchmark(drawBenchmarkSyncControl);
watchAccountLink(drawBenchmarkSyncControl);
