// Classic script entry: publishes the runtime and driver knowledge table as
// one frozen global; the page falls back to an empty table without it.
import { deepFreeze, runtimeDriverMatrix } from "./runtime-driver-matrix/data.js";

globalThis.__KELVANOR_RUNTIME_DRIVER_MATRIX__ = deepFreeze(runtimeDriverMatrix());
