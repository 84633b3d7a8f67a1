// @ts-check
// The scan and verdict view: the verdict block, model lists, upgrades,
// buying guides, action plan, decision pack, catalogue, moment cell and the
// primary action with its journey. Each function draws from the machine
// context it is handed and builds none of its own.
import { els } from "../shell/elements.js";

import { actionPlan, buildDecisionPack } from "../verdict/action-plan.js";
import { primaryActionState } from "./primary-action.js";
import { restingStatusText, restingStatusUpdate } from "../machine/resting-status.js";
import { currentStatus, setStatus } from "../shell/status.js";
import {
  renderActionList,
  renderBuyingGuides,
  renderCatalog,
  renderDecisionBox,
  renderJourney,
  renderMomentCell,
  renderModelLists,
  renderPrimaryActionView,
  renderUpgrades,
  renderVerdictBlock,
} from "./render.js";
import { effectiveUpgrades } from "../verdict/verdict.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("machine-panel/verdict-view", ["renderModelActions", "primaryBusyWork"]);
const above = handIns.use;
export const provideVerdictViewNeighbours = handIns.provide;

export function drawActionPlan(ctx) {
  const actions = ctx.compatibility ? actionPlan(ctx) : [];
  renderActionList(els, actions);
  return actions;
}

export function drawDecisionPack(ctx, actions) {
  if (!ctx.compatibility) return null;
  const pack = buildDecisionPack(ctx, actions);
  renderDecisionBox(els, ctx, pack);
  return pack;
}

// The upgrade lists and everything planned from them.
export function drawUpgradePlans(ctx) {
  const upgrades = effectiveUpgrades(ctx);
  renderUpgrades(els, ctx, upgrades);
  renderBuyingGuides(els, ctx, upgrades);
  drawDecisionPack(ctx, drawActionPlan(ctx));
}

export function drawVerdictViews(ctx) {
  renderVerdictBlock(els, ctx, primaryActionState(ctx));
  renderModelLists(els, ctx, (_entry, ref) => above.renderModelActions(ref, ctx));
  const upgrades = effectiveUpgrades(ctx);
  renderUpgrades(els, ctx, upgrades);
  renderBuyingGuides(els, ctx, upgrades);
  drawDecisionPack(ctx, drawActionPlan(ctx));
  renderCatalog(els, ctx);
  renderMomentCell(els, ctx);
}

export function drawPrimaryAction(ctx) {
  const action = primaryActionState(ctx);
  const busy = above.primaryBusyWork();
  renderPrimaryActionView(els, action, busy);
  renderJourney(els, ctx, action, busy);
  if (ctx.scan) renderVerdictBlock(els, ctx, action);
  const resting = busy ? null : restingStatusUpdate(currentStatus(), restingStatusText(ctx));
  if (resting !== null) setStatus(resting);
  return action;
}
