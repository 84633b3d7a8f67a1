// @ts-check
// The status line and the panel badges' tones. Views write badge words; the
// observer derives each badge's tone from them and keeps the Tolvenar step
// summary in step, once per animation frame at most.
import { els } from "./elements.js";
import { panelStatusTone, statusClassForKind, tolvenarExecutionSummary } from "./status-core.js";

// What the status line last said, and whether it was a failure: the line
// at rest is rewritten only over its own resting words.
let lastStatus = { text: "", failure: false };

export function currentStatus() {
  return { ...lastStatus };
}

export function setStatus(text, kind = "") {
  const line = els.statusText;
  if (!line) return;
  line.textContent = String(text ?? "");
  const tone = statusClassForKind(kind);
  lastStatus = { text: String(text ?? ""), failure: tone === "bad" };
  if (tone) line.setAttribute("class", tone);
  else line.removeAttribute("class");
  unfoldStatus(false);
}

// The line stays over every view, so it holds two lines at most: a longer
// message is cut there, and "Détails" shows it whole until the next one.
function unfoldStatus(whole) {
  const toggle = els.statusDetailsBtn;
  if (!toggle) return;
  els.statusLine?.classList.toggle("status-unfolded", whole);
  toggle.setAttribute("aria-expanded", String(whole));
  toggle.textContent = whole ? "Réduire" : "Détails";
  scheduleFoldCheck();
}

let foldCheckScheduled = false;

// Measured once the new text is laid out. A focused toggle stays shown: a
// control hidden under the keyboard drops the focus to the body.
function checkFold() {
  foldCheckScheduled = false;
  const [line, toggle] = [els.statusText, els.statusDetailsBtn];
  if (!line || !toggle) return;
  const whole = toggle.getAttribute("aria-expanded") === "true";
  const cut = line.scrollHeight > line.clientHeight + 1;
  toggle.hidden = !whole && !cut && document.activeElement !== toggle;
}

function scheduleFoldCheck() {
  if (foldCheckScheduled) return;
  foldCheckScheduled = true;
  requestAnimationFrame(checkFold);
}

export function toggleStatusDetails() {
  unfoldStatus(els.statusDetailsBtn?.getAttribute("aria-expanded") !== "true");
}

// A narrower window may cut a message that fitted, or the reverse.
export function watchStatusFold() {
  window.addEventListener("resize", scheduleFoldCheck);
  scheduleFoldCheck();
}

function panelBadges() {
  const content = els.workspaceContent;
  return content ? content.querySelectorAll(".panel-title > span") : [];
}

// Only attributes are written, so the observer's own writes never wake it.
export function syncPanelStatusTones() {
  for (const badge of panelBadges()) {
    const tone = panelStatusTone(badge.textContent);
    if (badge.getAttribute("data-status-tone") !== tone) badge.setAttribute("data-status-tone", tone);
  }
}

const EXECUTION_STEPS = [
  "tolvenarVaultState",
  "tolvenarSandboxState",
  "tolvenarIsolationState",
  "tolvenarRuntimeState",
  "tolvenarRunnerState",
  "tolvenarCandidateState",
];

// Writes only on change: the summary sits inside the observed content, so an
// unconditional write would wake the observer again forever.
export function syncTolvenarExecutionSummary() {
  const summary = els.tolvenarExecutionSummary;
  if (!summary) return;
  const { text, tone } = tolvenarExecutionSummary(EXECUTION_STEPS.map((id) => els[id]?.textContent ?? ""));
  if (summary.textContent !== text) summary.textContent = text;
  if (summary.getAttribute("data-status-tone") !== tone) summary.setAttribute("data-status-tone", tone);
}

let observerInstalled = false;

export function installPanelStatusObserver() {
  const content = els.workspaceContent;
  if (observerInstalled || !content || typeof MutationObserver !== "function") return;
  observerInstalled = true;
  let scheduled = false;
  const sync = () => {
    scheduled = false;
    syncPanelStatusTones();
    syncTolvenarExecutionSummary();
  };
  const observer = new MutationObserver(() => {
    if (scheduled) return;
    scheduled = true;
    requestAnimationFrame(sync);
  });
  observer.observe(content, { childList: true, subtree: true, characterData: true });
  syncPanelStatusTones();
  syncTolvenarExecutionSummary();
}
