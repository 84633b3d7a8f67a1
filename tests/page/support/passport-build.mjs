// Command-line bridge for the backend's cross-check: prints the passport the
// page's own builder makes from the shared fixture, sealed by the page.
import "./node-compat.mjs";
import { sealedPassport } from "./passport-fixture.mjs";

process.stdout.write(`${JSON.stringify(await sealedPassport())}\n`);
