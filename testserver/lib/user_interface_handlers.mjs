// The user interface of ExtensionService: per user, a set of asset ids that
// WriteToUserInterface replaces and ReadFromUserInterface answers. The demo user starts with
// assets 3, 4 and 5 (the inlet pumps and the outlet valve of Pump Station North); a reset
// (new demo data) starts again from there. Merged into the table of handlers.mjs.

const START = new Map([["demo@harbourside.test", [3, 4, 5]]]);

// The sets of each state of the demo data, by user name.
const tables = new WeakMap();
function userInterfaces(demo) {
  let table = tables.get(demo.data);
  if (!table) {
    table = new Map([...START].map(([user, ids]) => [user, [...ids]]));
    tables.set(demo.data, table);
  }
  return table;
}

const userName = (user) => String(user?.Username ?? "").toLowerCase();

export const userInterfaceHandlers = {
  "ExtensionService/ReadFromUserInterface": (_empty, { demo, user }) => ({
    items: [...(userInterfaces(demo).get(userName(user)) ?? [])],
  }),
  "ExtensionService/WriteToUserInterface": (ids, { demo, user }) => {
    userInterfaces(demo).set(userName(user), (ids.items ?? []).map(Number));
    return {};
  },
};
