// @ts-check
// The read-only capability bridge as the page describes it: its fixed policy,
// the summary and Markdown section other features embed, the snapshot payload
// the native side checks, the pairing document and client configurations the
// user copies, and what the panel shows. Pure functions of their arguments;
// the token only ever lives in the bridge record passed in.

export const LOCAL_CAPABILITY_BRIDGE_SCHEMA = "kelvanor.local_capability_bridge.v1";
// The bridge's contract values are the page's shared constants.
import {
  LOCAL_CAPABILITY_BRIDGE_CONTRACT_VERSION,
  LOCAL_CAPABILITY_BRIDGE_TTL_SECONDS,
  LOCAL_CAPABILITY_BRIDGE_CANCELLED_BY_USER,
  LOCAL_MCP_PROTOCOL_VERSION,
  LOCAL_MCP_SERVER_VERSION,
  LOCAL_MCP_TOOL_NAMES,
  LOCAL_MCP_RESOURCE_URIS,
} from "../constants.js";
import { stringOnly } from "../shell/values.js";
import { mcpClientConfigText } from "./client-config.js";

export {
  LOCAL_CAPABILITY_BRIDGE_CONTRACT_VERSION,
  LOCAL_CAPABILITY_BRIDGE_TTL_SECONDS,
  LOCAL_CAPABILITY_BRIDGE_CANCELLED_BY_USER,
  LOCAL_MCP_PROTOCOL_VERSION,
  LOCAL_MCP_SERVER_VERSION,
  LOCAL_MCP_TOOL_NAMES,
  LOCAL_MCP_RESOURCE_URIS,
};
const ENDPOINTS = ["/mcp", "/v1/health", "/v1/capabilities", "/v1/passport", "/v1/models", "/v1/drelmont"];
const DEFAULT_BASE_URL = "http://127.0.0.1";
export const RESTART_FOR_TOKEN = "La connexion locale doit être redémarrée pour obtenir un nouveau jeton";
export const START_FIRST = "Démarre d'abord le serveur MCP local";

export function localCapabilityBridgePolicy() {
  return {
    schema: LOCAL_CAPABILITY_BRIDGE_SCHEMA,
    contract_version: LOCAL_CAPABILITY_BRIDGE_CONTRACT_VERSION,
    enabled_by_default: false,
    bind: "127.0.0.1",
    read_only: true,
    authentication: "ephemeral_bearer_token",
    ttl_seconds: LOCAL_CAPABILITY_BRIDGE_TTL_SECONDS,
    max_ttl_seconds: 1800,
    token_persisted: false,
    mcp: {
      server_version: LOCAL_MCP_SERVER_VERSION,
      protocol_version: LOCAL_MCP_PROTOCOL_VERSION,
      transport: "streamable_http",
      path: "/mcp",
      read_only: true,
      actions_exposed: false,
      tools: [...LOCAL_MCP_TOOL_NAMES],
      resources: [...LOCAL_MCP_RESOURCE_URIS],
    },
    allowed_origins: ["http://localhost:<port>", "http://127.0.0.1:<port>"],
    endpoints: [...ENDPOINTS],
  };
}

export function localCapabilityBridgeIsRunning(record, nowMs) {
  return Boolean(record && record.running === true && Number(record.expires_at_ms || 0) > nowMs);
}


function mcpUrlOf(record) {
  return stringOnly(record?.mcp_url) || `${stringOnly(record?.base_url) || DEFAULT_BASE_URL}/mcp`;
}

export function localCapabilityBridgeSummary(record, { supported, nowMs }) {
  const running = localCapabilityBridgeIsRunning(record, nowMs);
  const policy = localCapabilityBridgePolicy();
  return {
    schema: policy.schema,
    contract_version: policy.contract_version,
    supported: Boolean(supported),
    enabled_by_default: false,
    running,
    bind: "127.0.0.1",
    base_url: running ? stringOnly(record.base_url) : "",
    mcp_url: running ? stringOnly(record.mcp_url) || `${stringOnly(record.base_url)}/mcp` : "",
    mcp_protocol_version: record?.mcp_protocol_version || policy.mcp.protocol_version,
    mcp_server_version: record?.mcp_server_version || policy.mcp.server_version,
    mcp_tools: Array.isArray(record?.mcp_tools) ? [...record.mcp_tools] : [...policy.mcp.tools],
    expires_at_ms: running ? Number(record.expires_at_ms) : 0,
    read_only: true,
    token_persisted: false,
    token_exposed_in_summary: false,
    snapshot_passport_digest: running ? stringOnly(record.passport_digest) : "",
    endpoints: [...policy.endpoints],
  };
}

export function localCapabilityBridgeMarkdown(summary) {
  const lines = [
    "## Serveur MCP local Kelvanor",
    "",
    `- Schéma: ${summary.schema}`,
    `- État: ${summary.running ? "active" : "désactivée"}`,
    `- Transport: Streamable HTTP ${summary.mcp_protocol_version}`,
    `- Endpoint: ${summary.running ? summary.mcp_url : "non ouvert"}`,
    `- Outils: ${summary.mcp_tools.length} outils de consultation`,
    "- Liaison: 127.0.0.1 uniquement",
    "- Accès: lecture seule avec jeton Bearer éphémère",
    "- Durée: 15 minutes par défaut, 30 minutes maximum",
    "- Jeton stocké sur disque: non",
    "- Prompt ou réponse brute exposé: non",
    "- Installation/suppression de modèle: non",
    "- Benchmark, backtest ou trading: non",
    summary.running && summary.snapshot_passport_digest
      ? `- Instantané servi: checksum SHA-256 ${summary.snapshot_passport_digest}`
      : "- Instantané servi: aucun document actif",
  ];
  return lines.join("\n");
}

function orNull(value) {
  return value === undefined ? null : value;
}

// The snapshot the native side checks against its contract.
export function localCapabilityBridgePayload({ passport, report, profile, nowMs }) {
  const winner = report?.recommendation_engine?.winner ?? null;
  return {
    schema: LOCAL_CAPABILITY_BRIDGE_SCHEMA,
    contract_version: LOCAL_CAPABILITY_BRIDGE_CONTRACT_VERSION,
    generated_at: new Date(nowMs).toISOString(),
    read_only: true,
    producer: {
      name: "Kelvanor Local Tarvelo",
      role: "local_ai_capability_provider",
      app_version: stringOnly(passport?.binding?.app_version),
      build_id: stringOnly(passport?.binding?.build_id),
    },
    permissions: {
      read_capabilities: true,
      install_models: false,
      delete_models: false,
      run_benchmark: false,
      run_chat: false,
      access_personal_files: false,
      run_backtests: false,
      execute_trades: false,
      write_configuration: false,
    },
    privacy: {
      local_only: true,
      ephemeral: true,
      raw_prompts_included: false,
      raw_model_outputs_included: false,
      account_tokens_included: false,
      token_persisted: false,
    },
    mcp: {
      read_only: true,
      actions_exposed: false,
      transport: "streamable_http",
      protocol_version: LOCAL_MCP_PROTOCOL_VERSION,
      server_version: LOCAL_MCP_SERVER_VERSION,
      tools: [...LOCAL_MCP_TOOL_NAMES],
      resources: [...LOCAL_MCP_RESOURCE_URIS],
    },
    passport,
    installed_models: Array.isArray(passport?.installed_models) ? passport.installed_models : [],
    benchmark_proofs: Array.isArray(passport?.benchmark_proofs) ? passport.benchmark_proofs : [],
    bottleneck_explainer: orNull(report?.bottleneck_explainer),
    measured_decision: orNull(report?.measured_decision),
    proof_card: orNull(report?.proof_card),
    recommendation: {
      usage_profile: stringOnly(report?.usage_profile?.key),
      recommended_model:
        stringOnly(winner?.model) || stringOnly(report?.recommended_model?.ref) || stringOnly(profile?.recommended_model),
      confidence: stringOnly(report?.recommendation_engine?.confidence),
      source: winner ? "recommendation_engine_v2" : "kelvanor_compatibility",
    },
    drelmont: {
      schema: profile?.schema,
      status: profile?.status,
      recommended_model: profile?.recommended_model,
      recommended_roles: profile?.recommended_roles,
      read_only: true,
      import_label: profile?.handoff_manifest?.import_label || "Modèles locaux disponibles via Kelvanor",
      mode: profile?.drelmont_import?.mode || "Local Varnic Mode",
      boundary: profile?.separation_rules,
    },
  };
}

export function localCapabilityBridgePairingDocument(record, nowMs) {
  if (!localCapabilityBridgeIsRunning(record, nowMs) || !stringOnly(record.token)) throw new Error(RESTART_FOR_TOKEN);
  const policy = localCapabilityBridgePolicy();
  return {
    schema: "kelvanor.local_capability_bridge_connection.v1",
    contract_version: LOCAL_CAPABILITY_BRIDGE_CONTRACT_VERSION,
    base_url: stringOnly(record.base_url),
    expires_at_ms: Number(record.expires_at_ms || 0),
    authorization: { scheme: "Bearer", token: record.token, header: `Authorization: Bearer ${record.token}` },
    mcp: {
      transport: "streamable_http",
      url: mcpUrlOf(record),
      protocol_version: record.mcp_protocol_version || LOCAL_MCP_PROTOCOL_VERSION,
      server_version: record.mcp_server_version || LOCAL_MCP_SERVER_VERSION,
      headers: { Authorization: `Bearer ${record.token}` },
      tools: Array.isArray(record.mcp_tools) ? [...record.mcp_tools] : [...LOCAL_MCP_TOOL_NAMES],
      resources: [...LOCAL_MCP_RESOURCE_URIS],
    },
    endpoints: Array.isArray(record.endpoints) ? [...record.endpoints] : policy.endpoints,
    permissions: {
      read_only: true,
      model_management: false,
      benchmark_execution: false,
      file_access: false,
      backtests: false,
      trading_execution: false,
    },
    warning: "Secret éphémère : ne pas publier. Le serveur MCP s'arrête automatiquement à expiration.",
  };
}

export function localCapabilityBridgePairingText(record, nowMs) {
  return `${JSON.stringify(localCapabilityBridgePairingDocument(record, nowMs), null, 2)}\n`;
}

// Neither configuration holds the token: the client reads it from its
// environment.
export function localCapabilityBridgeClientConfig(record, client, nowMs) {
  if (!localCapabilityBridgeIsRunning(record, nowMs) || !stringOnly(record.mcp_url)) throw new Error(START_FIRST);
  return mcpClientConfigText({ client, server: "kelvanor_local", url: record.mcp_url, tokenVariable: "KELVANOR_LOCAL_MCP_TOKEN" });
}

export function localCapabilityBridgeToken(record, nowMs) {
  if (!localCapabilityBridgeIsRunning(record, nowMs) || !stringOnly(record.token)) throw new Error(START_FIRST);
  return record.token;
}

export function clientConfigCopiedStatus(client) {
  return client === "claude"
    ? "Configuration Claude Code copiée · aucun secret inclus"
    : "Configuration Codex copiée · aucun secret inclus";
}

export function remainingMinutes(expiresAtMs, nowMs) {
  return Math.max(1, Math.ceil((Number(expiresAtMs || 0) - nowMs) / 60000));
}

export function digestLabel(digest) {
  const value = stringOnly(digest);
  return value ? `${value.slice(0, 16)}…${value.slice(-8)}` : "non affiché";
}

// The start reply the page accepts: the schema, running and a token.
export function acceptStartReply(reply) {
  if (reply?.schema !== LOCAL_CAPABILITY_BRIDGE_SCHEMA || reply.running !== true || !stringOnly(reply.token)) {
    throw new Error("réponse native incomplète");
  }
  return reply;
}

export function startFailureStatus(error) {
  const message = String(error?.message ?? error ?? "");
  if (message.includes(LOCAL_CAPABILITY_BRIDGE_CANCELLED_BY_USER)) {
    return ["Serveur MCP local non ouvert : autorisation système annulée", "warn"];
  }
  return [`Serveur MCP local impossible : ${message}`, "error"];
}

// A status reply laid over the record, so the token and digest survive; a
// bridge found running without a record is adopted without either.
export function mergeStatusIntoRecord(record, status) {
  if (!status || status.running !== true) return null;
  return { token: "", passport_digest: "", ...(record ?? {}), ...status };
}

// What the panel shows: the first matching state, and which buttons work.
export function localCapabilityBridgeView({ record, nowMs, native, hasScan, passportCurrent, stopPending }) {
  const running = localCapabilityBridgeIsRunning(record, nowMs);
  const withToken = running && Boolean(stringOnly(record.token));
  const buttons = {
    start: native && hasScan && !running,
    config: running && Boolean(stringOnly(record.mcp_url)),
    token: withToken,
    connection: withToken,
    refresh: Boolean(native),
    stop: Boolean(native) && running,
  };
  const view = (state, badge, blocks) => ({ state, badge, empty: state !== "running", blocks, buttons });
  const kept = record?.kept_past_passport === true;
  if (running && !passportCurrent && !stopPending && !kept) {
    return view("safety_stop", "arrêt sécurité", [
      { text: "Les preuves ont changé. La passerelle locale est arrêtée pour ne pas servir un instantané périmé." },
    ]);
  }
  // A test record is drawn as the shell's would be, also in the browser.
  if (!native && record?.test_mode !== true) {
    return view("native_required", "app native requise", [
      {
        text: "Le serveur MCP loopback est disponible uniquement dans l'application Windows/Linux, jamais depuis le site ou l'app ChatGPT publique.",
      },
    ]);
  }
  if (!hasScan) {
    return view("scan_required", "scan requis", [
      { text: "Scanne la machine. Le bouton préparera ensuite l'instantané avant de demander l'ouverture du serveur." },
    ]);
  }
  if (!passportCurrent && !running) {
    return view("prepare", "prête à préparer", [
      { bold: "Un seul bouton, deux garde-fous." },
      {
        text: "Kelvanor prépare d'abord un instantané sans prompt ni réponse brute. Une confirmation distincte est ensuite requise avant d'ouvrir le MCP sur 127.0.0.1.",
      },
    ]);
  }
  if (!running) {
    return view("stopped", "désactivée", [
      { bold: "Prête, mais arrêtée par défaut." },
      {
        text: "Un clic ouvre un serveur MCP Streamable HTTP sur 127.0.0.1 pendant 15 minutes. Huit outils lisent uniquement le dernier instantané.",
      },
    ]);
  }
  const minutes = remainingMinutes(record.expires_at_ms, nowMs);
  const tools = Array.isArray(record.mcp_tools) ? record.mcp_tools.length : LOCAL_MCP_TOOL_NAMES.length;
  return view("running", `active · ${minutes} min`, [
    { bold: mcpUrlOf(record) },
    {
      text: `Lecture seule · MCP ${record.mcp_protocol_version || LOCAL_MCP_PROTOCOL_VERSION} · ${tools} outils · expiration dans ${minutes} min`,
    },
    { text: `Checksum SHA-256 ${digestLabel(record.passport_digest)} · provenance non vérifiée` },
    ...(kept
      ? [{ text: "Instantané servi antérieur à la dernière action locale · arrête puis redémarre pour servir un instantané à jour." }]
      : []),
    { text: "Jeton conservé uniquement en mémoire." },
    { text: "Aucun prompt, résultat brut, fichier personnel ou jeton de compte exposé." },
    { text: "Aucune installation, suppression, analyse, benchmark, conversation ou backtest déclenchable." },
    { step: "1.", text: "Choisis Codex ou Claude Code." },
    { step: "2.", text: "Copie sa configuration sans secret." },
    { step: "3.", text: "Copie le jeton temporaire puis lance le client avant l'expiration." },
  ]);
}
