// Classic script entry: publishes the private workload catalog as one frozen
// global; the page falls back to an empty catalog without it.
import { privateWorkloadCatalog } from "./private-workload-packs/catalog.js";
import { deepFreeze } from "./runtime-driver-matrix/data.js";

globalThis.__KELVANOR_PRIVATE_WORKLOAD_PACKS__ = deepFreeze(privateWorkloadCatalog());
