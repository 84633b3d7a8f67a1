// Command-line bridge for the backend's passport check: seals the passport in
// FILE (JSON) with the page's own canonical text and Web Crypto's SHA-256,
// and prints it as JSON.
import "./node-compat.mjs";
import { readFileSync } from "node:fs";
import { canonicalJson } from "../../../src/modules/benchmark-proof-engine/canonical.js";

const [file] = process.argv.slice(2);
const passport = JSON.parse(readFileSync(file, "utf8"));
delete passport.integrity;
const bytes = new TextEncoder().encode(canonicalJson(passport));
const digest = Buffer.from(await crypto.subtle.digest("SHA-256", bytes)).toString("hex");
passport.integrity = {
  algorithm: "SHA-256",
  canonicalization: "recursive-key-sort-json-v1",
  scope: "canonical_document_without_integrity",
  digest,
  identity_signature: false,
  verification_semantics: "coherence_not_provenance",
};
process.stdout.write(`${JSON.stringify(passport)}\n`);
