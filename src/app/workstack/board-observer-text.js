// @ts-check
// The board observer panel's rules, without the page: the request built from
// the three fields, the acceptance of an answer, the button states and the
// case the panel shows with its snapshot summary.
import { isObject } from "../shell/values.js";
import { labelOf, missingLabel, shortDigest, textList } from "./workstack-labels.js";

export const BOARD_OBSERVER_REQUEST_SCHEMA = "kelvanor.board_observer_request.v1";
export const BOARD_OBSERVER_RESULT_SCHEMA = "kelvanor.board_observer_result.v1";
export const BOARD_FIELDS_REQUIRED = "Instance, board et clé API Planka requis";
export const INCOMPLETE_NATIVE_ANSWER = "réponse native incomplète";
export const MAX_LISTED_READY_CARDS = 6;

const WARNING_LABELS = {
  unmapped_lanes: "colonnes non reconnues",
  ready_for_agent_lane_missing: "colonne Ready for Agent absente",
  review_lane_missing: "colonne Review absente",
  done_lane_missing: "colonne Done absente",
  incomplete_card_contracts: "contrats de carte incomplets",
};

const trimmed = (value) => String(value ?? "").trim();

// How many unrecognised columns a warning names before it counts the rest.
const MAX_NAMED_LANES = 6;

// The board's own names of the columns the observer did not recognise.
function unmappedLaneNames(snapshot) {
  const lanes = Array.isArray(snapshot?.lanes) ? snapshot.lanes : [];
  return lanes.filter((lane) => isObject(lane) && lane.work_state === "unmapped").map((lane) => trimmed(lane.name) || "sans nom");
}

function warningText(warning, snapshot) {
  const label = labelOf(WARNING_LABELS, warning);
  if (warning !== "unmapped_lanes") return label;
  const names = unmappedLaneNames(snapshot);
  if (!names.length) return label;
  const shown = names.slice(0, MAX_NAMED_LANES).map((name) => `« ${name} »`);
  const rest = names.length - shown.length;
  return `${label} : ${shown.join(", ")}${rest > 0 ? ` et ${rest} autre${rest > 1 ? "s" : ""}` : ""}`;
}

// The request, or null when a trimmed field is empty.
export function boardObserverRequest({ url, boardId, apiKey }) {
  const fields = { instance_url: trimmed(url), board_id: trimmed(boardId), api_key: trimmed(apiKey) };
  if (!fields.instance_url || !fields.board_id || !fields.api_key) return null;
  return { schema: BOARD_OBSERVER_REQUEST_SCHEMA, adapter: "planka", ...fields, timeout_seconds: 12 };
}

// The answer when it is a complete read-only observer result; otherwise the
// error the page writes for a thrown one.
export function acceptBoardObserverResult(answer) {
  if (!isObject(answer) || answer.schema !== BOARD_OBSERVER_RESULT_SCHEMA || answer.read_only !== true || !isObject(answer.snapshot)) {
    throw new Error(INCOMPLETE_NATIVE_ANSWER);
  }
  return answer;
}

export function boardObserverButtons({ hasInvoke, busy, fields, result, error }) {
  const values = [fields.url, fields.boardId, fields.apiKey].map(trimmed);
  return {
    observe: Boolean(hasInvoke) && !busy && values.every((value) => value.length > 0),
    copy: isObject(result),
    clear: !busy && (isObject(result) || Boolean(error) || values.some((value) => value.length > 0)),
  };
}

const count = (value) => (Number.isFinite(value) ? value : 0);

export function readyCards(snapshot) {
  const cards = isObject(snapshot) && Array.isArray(snapshot.cards) ? snapshot.cards : [];
  return cards.filter((card) => isObject(card) && card.work_state === "ready_for_agent");
}

export function boardCardContractText(contract) {
  if (isObject(contract) && contract.status === "complete") return "contrat complet";
  const missing = textList(isObject(contract) ? contract.missing : null);
  return `manque : ${missing.length ? missing.map(missingLabel).join(", ") : "contrat"}`;
}

export function boardSnapshotSummary(result) {
  const snapshot = result.snapshot;
  const counts = isObject(snapshot.counts) ? snapshot.counts : {};
  const states = isObject(snapshot.states) ? snapshot.states : {};
  const ready = readyCards(snapshot);
  const warnings = textList(snapshot.warnings);
  const board = isObject(snapshot.board) ? snapshot.board : {};
  const source = isObject(snapshot.source) ? snapshot.source : {};
  const evidence = isObject(snapshot.evidence) ? snapshot.evidence : {};
  return {
    title: typeof board.name === "string" && board.name ? board.name : "Board Planka",
    origin: `${typeof source.instance_url === "string" && source.instance_url ? source.instance_url : "instance locale"} · SHA-256 ${shortDigest(evidence.source_response_sha256)}`,
    figures: [
      ["Colonnes", count(counts.lanes)],
      ["Cartes", count(counts.cards)],
      ["Prêtes agent", count(states.ready_for_agent)],
      ["Incomplètes", count(counts.incomplete_contracts)],
    ],
    cards: ready.slice(0, MAX_LISTED_READY_CARDS).map((card) => ({
      name: typeof card.name === "string" && card.name ? card.name : "Carte sans titre",
      sourceKey: typeof card.source_key === "string" ? card.source_key : "",
      contract: boardCardContractText(card.contract),
    })),
    noReadyCard: ready.length === 0 ? "Aucune carte n'est actuellement dans une colonne Ready for Agent reconnue." : "",
    warnings: warnings.length ? `À vérifier : ${warnings.map((warning) => warningText(warning, snapshot)).join(" · ")}` : "",
  };
}

// The first case that holds: unavailable, reading, refused, not configured,
// showing a snapshot.
export function boardObserverPanelView({ hasInvoke, busy, error, result }) {
  if (!hasInvoke && !(isObject(result) && result.test_mode === true)) {
    return { kind: "native", state: "app native requise", text: "Le Board Observer est disponible uniquement dans l'application Windows/Linux, jamais dans la page web." };
  }
  if (busy) {
    return { kind: "busy", state: "lecture en cours", text: "Lecture locale du board et vérification des contrats. Aucune écriture distante n'est autorisée." };
  }
  if (error) return { kind: "error", state: "lecture refusée", title: "Board non observé", text: String(error) };
  if (!isObject(result) || !isObject(result.snapshot)) {
    return {
      kind: "empty",
      state: "non configuré",
      text: "Renseigne une instance HTTPS, un board et une clé API Planka. Le snapshot local indiquera les cartes prêtes, bloquées ou incomplètes sans retourner leur description brute.",
    };
  }
  const ready = readyCards(result.snapshot).length;
  return { kind: "snapshot", state: `${ready} prête${ready > 1 ? "s" : ""} · lecture seule`, summary: boardSnapshotSummary(result) };
}

export function boardObservedStatus(result) {
  const counts = isObject(result?.snapshot?.counts) ? result.snapshot.counts : {};
  return `Board observé : ${count(counts.cards)} carte(s), aucune écriture`;
}

export function boardSnapshotCopyText(result) {
  return `${JSON.stringify(result, null, 2)}\n`;
}
