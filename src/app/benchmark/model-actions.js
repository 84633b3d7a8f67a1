// @ts-check
// The action buttons of a model card in the verdict's lists: an installed
// model is prepared for its benchmark or opened in the dialogue, another one
// is installed. The page's delegated model actions serve every button.
import { h } from "../shell/dom.js";

export function renderModelActions(ref, ctx) {
  const installing = ctx.isInstalling(ref);
  const buttons = ctx.isInstalled(ref)
    ? [
        h("button", { type: "button", "data-benchmark-model": ref }, "Préparer le test"),
        h("button", { type: "button", "data-chat-model": ref }, "Dialoguer"),
      ]
    : [h("button", { type: "button", "data-install-model": ref, disabled: installing }, installing ? "Téléchargement..." : "Installer")];
  return h("div", { class: "row-actions model-actions" }, buttons);
}
