// Hands the model facts their readers as the page's composition does, for a
// test that imports features without composing the whole page.
const { mountPageFacts } = await import("../../../src/app/page-facts.js");
const { readScan, readCompatibility } = await import("../../../src/app/machine/machine-slices.js");
const { readCurrentBenchmark } = await import("../../../src/app/benchmark/current-benchmark.js");
const { readModelInstalls } = await import("../../../src/app/runtime/model-installs.js");

mountPageFacts({ readScan, readCompatibility, readCurrentBenchmark, readModelInstalls });
