// @ts-check
// The "Retour test" panel: a tester's report sent to the account with the
// scan and verdict the page shows.
import { els } from "../shell/elements.js";
import { setStatus } from "../shell/status.js";
import { backend } from "../shell/backend.js";
import { errorText } from "../shell/error-text.js";
import { h, fill, setDisabled, setText } from "../shell/dom.js";
import { FEEDBACK_MIN_CHARS, feedbackContext, machineIdOf } from "./account-text.js";
import { refreshAuthState } from "./account-view.js";
import { accountLink } from "./account-link.js";
import { readCompatibility, readScan } from "../machine/machine-slices.js";
import { readDesktopManifest, readRelease } from "../release/release-slices.js";

export async function sendFeedback(machineId = accountLink().machineId) {
  const message = String(els.feedbackMessage?.value ?? "").trim();
  if (message.length < FEEDBACK_MIN_CHARS) {
    setStatus("Feedback trop court", "bad");
    setText(els.feedbackResult, "Ajoute au moins quelques mots pour qu'on puisse reproduire le problème.");
    return;
  }
  setDisabled(els.feedbackBtn, true);
  setText(els.feedbackState, "envoi...");
  setStatus("Envoi retour test...");
  const scan = readScan();
  const compatibility = readCompatibility();
  try {
    const reply = await backend.call("send_feedback_with_token", {
      request: {
        machine_id: machineIdOf(machineId),
        category: els.feedbackCategory?.value || "detection",
        message,
        scan: scan ?? null,
        compatibility: compatibility ?? null,
        context: feedbackContext({
          release: readRelease(),
          manifest: readDesktopManifest(),
          hasScan: Boolean(scan),
          hasCompatibility: Boolean(compatibility),
          machineId: accountLink().machineId,
        }),
      },
    });
    setText(els.feedbackState, `reçu #${reply?.feedback?.id ?? ""}`);
    fill(els.feedbackResult, h("strong", {}, "Retour test envoyé"), h("br"), "Ce retour servira à corriger les détections avant publication large.");
    if (els.feedbackMessage) els.feedbackMessage.value = "";
    setStatus("Retour test envoyé", "ok");
  } catch (error) {
    setText(els.feedbackState, "échec");
    setText(els.feedbackResult, errorText(error));
    setStatus(errorText(error), "bad");
  } finally {
    await refreshAuthState().catch(() => {});
  }
}
