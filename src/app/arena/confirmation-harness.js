// @ts-check
// Runs the arena twice behind scripted confirmation answers: once declined,
// once accepted. The page's own confirmation function and the arena's idle
// state come back whatever a step throws, so a failing script never leaves
// the page answering its questions by itself.

/**
 * @param {{ page: { confirm: Function }, prepare: () => void, readRun: () => unknown,
 *   runArena: () => Promise<unknown> | unknown, release: () => void }} edges
 */
export async function confirmationHarness({ page, prepare, readRun, runArena, release }) {
  const own = page.confirm;
  const confirmations = [];
  const answering = (answer) => (text) => {
    confirmations.push(String(text));
    return answer;
  };
  try {
    prepare();
    page.confirm = answering(false);
    await runArena();
    const cancelledRun = readRun();
    page.confirm = answering(true);
    await runArena();
    return { confirmations, cancelledRun, acceptedRun: readRun() };
  } finally {
    page.confirm = own;
    release();
  }
}
