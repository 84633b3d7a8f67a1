// A clock for interval timers that the test advances by hand. Node's own mock
// timers only arrived after the node release Debian 12 ships, so the tests
// bring this small one instead.
export function installFakeIntervals() {
  let now = 0;
  let nextId = 1;
  const timers = new Map();
  globalThis.setInterval = (callback, delay = 0, ...args) => {
    const period = Math.max(1, Number(delay) || 0);
    const id = nextId++;
    timers.set(id, { callback, period, due: now + period, args });
    return id;
  };
  globalThis.clearInterval = (id) => {
    timers.delete(id);
  };
  return {
    // Runs every interval that falls due up to now + ms, earliest first.
    tick(ms) {
      const end = now + ms;
      for (;;) {
        let next = null;
        for (const [id, timer] of timers) {
          if (timer.due <= end && (next === null || timer.due < next.timer.due)) next = { id, timer };
        }
        if (next === null) break;
        now = next.timer.due;
        next.timer.due += next.timer.period;
        next.timer.callback(...next.timer.args);
      }
      now = end;
    },
  };
}
