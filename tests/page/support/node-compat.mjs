// The page runs in a browser, where Web Crypto is a global; the node release
// Debian 12 ships keeps it in node:crypto only. The node tests load this
// module before any test file (`--import`); the command-line bridges that the
// backend's tests run import it themselves.
import { webcrypto } from "node:crypto";

if (!globalThis.crypto) globalThis.crypto = webcrypto;
