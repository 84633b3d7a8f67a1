// The page runs in a browser, where Web Crypto is a global; the node release
// Debian 12 ships keeps it in node:crypto only.
import { webcrypto } from "node:crypto";

if (!globalThis.crypto) globalThis.crypto = webcrypto;
