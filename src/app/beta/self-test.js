// @ts-check
// The app self-test: the backend's manifest, release and account commands
// called once each, one after the other, every result a row that is OK or
// KO. The calls and the page updates come in as `io`, so node tests drive
// every road without a backend.

import { errorText } from "../shell/error-text.js";
import { isObject, textOf } from "../shell/values.js";



const row = (ok, label, detail) => ({ ok: Boolean(ok), label, detail: textOf(detail) });

function manifestRows(manifest) {
  const features = isObject(manifest.features) ? manifest.features : {};
  const endpoints = isObject(manifest.endpoints) ? manifest.endpoints : {};
  const sync = textOf(endpoints.desktop_sync);
  return [
    row(manifest.ok === true, "Manifeste", `version ${textOf(manifest.current_version) || "?"}`),
    row(features.sync_machine === true && features.feedback === true, "Fonctions compte", "sync + feedback"),
    row(Boolean(sync) || features.sync_machine === true, "Contrat API", sync || "/api/desktop/sync"),
  ];
}

function releaseRows(release, io) {
  const doc = isObject(release) ? release : {};
  const file = isObject(doc.primary_download) ? doc.primary_download : {};
  const block = isObject(doc.release_authorization) ? doc.release_authorization : {};
  const valid = io.releaseValid(release);
  return [
    row(
      doc.ok === true && Boolean(textOf(file.url)) && Boolean(textOf(file.sha256)),
      "Release publique",
      `${textOf(file.name) || "fichier"} ${io.formatBytes(file.size_bytes)}`.trim(),
    ),
    row(valid, "Autorisation de publication", valid ? `${textOf(block.key_id)} · ${io.shortHash(block.manifest_sha256)}` : "mise à jour bloquée"),
  ];
}

// `io`: fetchDesktopManifest, fetchRelease, getDesktopAuth, fetchUpdates
// (promises), scan, releaseValid, formatBytes, shortHash, and the page
// updates keepManifest, keepRelease, renderRelease. A rejection of the
// manifest or account-link call is not caught: it ends the run.
export async function betaSelfTestRows(io) {
  const rows = [];
  const manifest = await io.fetchDesktopManifest();
  const doc = isObject(manifest) ? manifest : {};
  if (doc.ok === true) io.keepManifest(doc);
  rows.push(...manifestRows(doc));

  try {
    const release = await io.fetchRelease();
    io.keepRelease(release ?? null);
    rows.push(...releaseRows(release, io));
    if (isObject(release) && release.ok === true) io.renderRelease(release);
  } catch (error) {
    io.keepRelease(null);
    rows.push(row(false, "Release publique", errorText(error)));
  }

  const auth = await io.getDesktopAuth();
  if (auth !== null && auth !== undefined) {
    rows.push(row(true, "Token desktop", "compte connecté"));
    try {
      const updates = await io.fetchUpdates();
      rows.push(row(isObject(updates) && updates.ok === true, "Updates compte", `${textOf(updates?.machine_count) || 0} machine(s)`));
    } catch (error) {
      rows.push(row(false, "Updates compte", errorText(error)));
    }
  } else {
    rows.push(row(true, "Token desktop", "non connecté, pairing requis"));
  }

  const scan = isObject(io.scan) ? io.scan : null;
  rows.push(row(true, "Scan chargé", scan ? textOf(scan.gpu_name) || textOf(scan.cpu_name) || "machine" : "pas encore lancé"));
  return rows;
}

export function selfTestAlert(rows) {
  return rows.some((entry) => !entry.ok);
}
