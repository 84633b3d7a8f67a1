// The include fence: a file of an area may include headers of its own area,
// of core, or of an area its library links (its tests: also what the tests
// link), so that the link lists in CMake are the true dependency graph.
// Only the system areas speak to the operating system: a feature file, and
// core below every area, goes through the platform's file and socket face
// instead of a POSIX header, so link-following, caps and interruptions are
// decided once and core stays pure logic that runs anywhere.
// Usage: node check-include-fence.mjs <include-fence.txt> <desktop/src>
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join, relative } from "node:path";

const [mapFile, srcDir] = process.argv.slice(2);
if (!mapFile || !srcDir) {
  console.error("usage: check-include-fence.mjs <include-fence.txt> <source folder>");
  process.exit(2);
}

const list = (field) => (field === "-" ? [] : field.split(","));
const areaOfFolder = new Map();
for (const line of readFileSync(mapFile, "utf8").split("\n")) {
  if (!line.trim()) continue;
  const [library, folders, links, testLinks] = line.trim().split(" ");
  const area = { library, links: list(links), testLinks: list(testLinks) };
  for (const folder of list(folders)) areaOfFolder.set(folder, area);
}

function* sourceFiles(folder) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) yield* sourceFiles(path);
    else if (/\.(cpp|hpp)$/.test(entry.name)) yield path;
  }
}

const includePattern = /^\s*#\s*include\s+"([^"]+)"/;
const systemPattern =
  /^\s*#\s*include\s+<((?:sys|netinet|arpa|linux)\/[^>]+|(?:unistd|fcntl|dirent|poll|pthread|termios|pwd|grp|spawn|netdb|dlfcn|sched|signal|semaphore|glob|fnmatch|wordexp)\.h)>/;
// The application area is the process's own entry (its exit, its main
// thread's stack), not a feature.
const systemAreas = new Set([
  "kelvanor_platform",
  "kelvanor_http",
  "kelvanor_shell",
  "kelvanor_app",
]);
// Tests may plant faults with the system directly.
const faults = [];
for (const path of sourceFiles(srcDir)) {
  const file = relative(srcDir, path);
  const owner = areaOfFolder.get(dirname(file));
  if (!owner) continue;
  const isTest = /test/.test(file.split("/").pop());
  const allowed = new Set([owner.library, "kelvanor_core", ...owner.links]);
  if (isTest) for (const link of owner.testLinks) allowed.add(link);
  const speaksToSystem = isTest || systemAreas.has(owner.library);
  readFileSync(path, "utf8")
    .split("\n")
    .forEach((text, index) => {
      const system = systemPattern.exec(text);
      if (system && !speaksToSystem) {
        faults.push(
          `${file}:${index + 1}: <${system[1]}> is a system header; ${owner.library} ` +
            "reaches files and sockets through platform/file_io.hpp and platform/loopback_socket.hpp",
        );
        return;
      }
      const match = includePattern.exec(text);
      if (!match) return;
      const target = areaOfFolder.get(dirname(match[1]));
      if (!target || allowed.has(target.library)) return;
      faults.push(
        `${file}:${index + 1}: "${match[1]}" belongs to ${target.library}, ` +
          `which ${owner.library} does not link${isTest ? " (nor its tests)" : ""}`,
      );
    });
}

for (const fault of faults) console.error(fault);
if (faults.length) {
  console.error(`${faults.length} include(s) cross the fence: add the library to the area's ` +
    "LINK (or TEST_LINK) in its CMakeLists.txt, or include through an area it links.");
  process.exit(1);
}
console.log(`include fence: ${areaOfFolder.size} folders checked`);
