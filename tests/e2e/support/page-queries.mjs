// Reads of the built page that the fake-shell tests share: an element's
// text, value and disabled state by id, the recorded calls of one page API
// name, and a wait for an element's exact text.
export const text = (page, id) => page.evaluate((wanted) => document.getElementById(wanted).textContent, id);
export const value = (page, id) => page.evaluate((wanted) => document.getElementById(wanted).value, id);
export const disabled = (page, id) => page.evaluate((wanted) => document.getElementById(wanted).disabled, id);
export const calls = (page, name) =>
  page.evaluate((wanted) => window.__fake.calls.filter((call) => call.name === wanted), name);
export const waitForText = (page, id, expected) =>
  page.waitForFunction(([wanted, want]) => document.getElementById(wanted).textContent === want, [id, expected]);

// Calls each named hook member detached from the hook object, one after the
// other, and answers what each did: "TypeError", "returned", or the error.
export const detachedCallOutcomes = (page, names) =>
  page.evaluate(async (wanted) => {
    const outcomes = [];
    for (const name of wanted) {
      const detached = window.__KELVANOR_TEST__[name];
      try {
        await detached();
        outcomes.push([name, "returned"]);
      } catch (error) {
        outcomes.push([name, error instanceof TypeError ? "TypeError" : String(error)]);
      }
    }
    return outcomes;
  }, names);
