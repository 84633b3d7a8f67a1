// @ts-check
// The runtime probe block's pure rules: the port the user typed, the
// normalised probe summary and the memory label.

import { figure, flag } from "./document-values.js";
import { isObject, textOf, typedNumber } from "../shell/values.js";
import { frenchFigure } from "../shell/numbers.js";

export const IMAGE_RUNTIME_PROBE_SCHEMA = "kelvanor.comfyui_runtime_probe.v1";
export const PORT_REFUSED_TEXT = "Saisissez un port local compris entre 1 et 65535.";

const orNull = (value) => (value === null || value === undefined ? null : value);

// The port field's text, trimmed ("8188" when the field is missing): empty
// or not an integer gives 0, which no probe accepts.
export function portFromFieldText(fieldText) {
  const { value } = typedNumber(fieldText === null || fieldText === undefined ? "8188" : fieldText);
  return Number.isInteger(value) ? value : 0;
}

export function isProbePort(port) {
  return Number.isInteger(port) && port >= 1 && port <= 65535;
}

const PROBE_EVIDENCE_FLAGS = [
  "runtime_observed",
  "installation_attested",
  "image_performance_measured",
  "image_generated",
  "workflow_read",
  "prompt_queue_read",
  "history_read",
  "model_list_read",
  "user_data_read",
  "personal_files_read",
  "raw_response_persisted",
  "argv_discarded",
  "credentials_sent",
  "request_body_sent",
];

export function imageRuntimeProbeSummary(doc) {
  if (!isObject(doc) || doc.schema_version !== IMAGE_RUNTIME_PROBE_SCHEMA) return null;
  const endpoint = isObject(doc.endpoint) ? doc.endpoint : {};
  const runtime = isObject(doc.runtime) ? doc.runtime : null;
  const response = isObject(doc.response) ? doc.response : {};
  const evidence = isObject(doc.evidence) ? doc.evidence : {};
  return {
    schema_version: IMAGE_RUNTIME_PROBE_SCHEMA,
    status: doc.status === "detected" ? "detected" : "not_detected",
    title: textOf(doc.title, "Runtime ComfyUI local"),
    headline: textOf(doc.headline),
    summary: textOf(doc.summary),
    observed_at_ms: figure(doc.observed_at_ms),
    endpoint: {
      host_class: endpoint.host_class === "loopback_ipv4" ? "loopback_ipv4" : "unknown",
      port: figure(endpoint.port),
      path: endpoint.path === "/system_stats" ? "/system_stats" : "",
      method: endpoint.method === "GET" ? "GET" : "",
      redirects_allowed: flag(endpoint.redirects_allowed),
    },
    runtime: runtime
      ? {
          comfyui_version: textOf(runtime.comfyui_version),
          os_family: textOf(runtime.os_family, "other"),
          python_version: orNull(runtime.python_version),
          pytorch_version: orNull(runtime.pytorch_version),
          embedded_python: typeof runtime.embedded_python === "boolean" ? runtime.embedded_python : null,
        }
      : null,
    devices: (Array.isArray(doc.devices) ? doc.devices.slice(0, 8) : []).map((device) => {
      const d = isObject(device) ? device : {};
      return {
        name: textOf(d.name, "Périphérique non nommé"),
        device_type: textOf(d.device_type, "unknown"),
        index: figure(d.index),
        vram_total_bytes: figure(d.vram_total_bytes),
        vram_free_bytes: figure(d.vram_free_bytes),
        torch_vram_total_bytes: figure(d.torch_vram_total_bytes),
        torch_vram_free_bytes: figure(d.torch_vram_free_bytes),
      };
    }),
    response: {
      http_status: figure(response.http_status),
      elapsed_ms: figure(response.elapsed_ms),
      bytes_read: figure(response.bytes_read),
      content_type_json: flag(response.content_type_json),
      failure_class: response.failure_class === null || response.failure_class === undefined ? null : String(response.failure_class),
    },
    evidence: {
      source: textOf(evidence.source),
      network_scope: textOf(evidence.network_scope),
      ...Object.fromEntries(PROBE_EVIDENCE_FLAGS.map((key) => [key, flag(evidence[key])])),
    },
    limits: (Array.isArray(doc.limits) ? doc.limits.slice(0, 6) : []).map((limit) => textOf(limit)),
  };
}

// Bytes in gigabytes (1024^3) with one decimal, a trailing ".0" dropped.
export function runtimeMemoryLabel(bytes) {
  if (bytes === null || bytes === undefined || bytes === "") return "non mesurée";
  const value = Number(bytes);
  if (!Number.isFinite(value) || value < 0) return "non mesurée";
  return `${frenchFigure(value / 1024 ** 3)} Go`;
}

// The probe block's view: class, texts and facts, from the stored state.
export function imageRuntimeProbeView({ probe, error }) {
  if (error) return { className: "image-runtime-probe-box is-error", title: "Sonde locale interrompue", detail: error, facts: [] };
  if (!probe) {
    return {
      className: "image-runtime-probe-box empty",
      title: "ComfyUI déjà lancé ?",
      detail: "Vérifiez uniquement son état système local, sans lire workflow, modèle, historique ou image.",
      facts: [],
    };
  }
  if (probe.status !== "detected" || !probe.runtime) {
    return {
      className: "image-runtime-probe-box is-not_detected",
      title: probe.headline,
      detail: probe.summary,
      facts: [
        ["Port", probe.endpoint.port === null ? "à vérifier" : String(probe.endpoint.port)],
        ["Portée", "PC local uniquement"],
        ["Écriture", "Aucune"],
        ["Installation", "Non attestée"],
      ],
    };
  }
  const device = probe.devices[0];
  return {
    className: "image-runtime-probe-box is-detected",
    title: probe.headline,
    detail: probe.summary,
    facts: [
      ["Version", probe.runtime.comfyui_version || "non publiée"],
      ["Périphérique", device ? device.name : "non nommé"],
      ["VRAM libre", `${runtimeMemoryLabel(device?.vram_free_bytes)} / ${runtimeMemoryLabel(device?.vram_total_bytes)}`],
      ["Réponse", `${frenchFigure(probe.response.elapsed_ms ?? 0)} ms · lecture seule`],
    ],
  };
}

// The fixed probe document of the browser demo.
export function demoImageRuntimeProbe(port) {
  return {
    schema_version: IMAGE_RUNTIME_PROBE_SCHEMA,
    status: "detected",
    title: "Runtime ComfyUI local",
    headline: "ComfyUI répond en local",
    summary: "Version 0.3.50 observée sur cuda:0 NVIDIA GeForce RTX 4080 SUPER. Aucun workflow, modèle ou fichier n'a été lu.",
    observed_at_ms: Date.now(),
    endpoint: { host_class: "loopback_ipv4", port, path: "/system_stats", method: "GET", redirects_allowed: false },
    runtime: { comfyui_version: "0.3.50", os_family: "windows", python_version: "3.12.10", pytorch_version: "2.7.1+cu128", embedded_python: true },
    devices: [
      {
        name: "cuda:0 NVIDIA GeForce RTX 4080 SUPER",
        device_type: "cuda",
        index: 0,
        vram_total_bytes: 17171480576,
        vram_free_bytes: 14900000000,
        torch_vram_total_bytes: 15000000000,
        torch_vram_free_bytes: 14000000000,
      },
    ],
    response: { http_status: 200, elapsed_ms: 14, bytes_read: 742, content_type_json: true, failure_class: null },
    evidence: {
      source: "comfyui_system_stats_loopback",
      runtime_observed: true,
      installation_attested: false,
      image_performance_measured: false,
      image_generated: false,
      workflow_read: false,
      prompt_queue_read: false,
      history_read: false,
      model_list_read: false,
      user_data_read: false,
      personal_files_read: false,
      raw_response_persisted: false,
      argv_discarded: true,
      credentials_sent: false,
      request_body_sent: false,
      network_scope: "127.0.0.1_only",
    },
    limits: [
      "La sonde observe un runtime qui répond maintenant ; elle n'atteste pas son installation.",
      "Aucun workflow, prompt, historique, modèle, custom node, image ou fichier utilisateur n'est lu.",
      "Aucune image n'est générée et aucune vitesse ou qualité n'est mesurée.",
      "Le port est choisi par l'utilisateur, mais l'hôte reste imposé à 127.0.0.1.",
    ],
  };
}
