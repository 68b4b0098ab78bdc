// ProfileService handlers: the per-user preferences kept on the server. Each user's entries
// live in memory on the demo data, so a reset restores the starting entries below.

// The entries each demo user starts with, by username: the demo user's sort order of actions,
// the parameters of the last posting run (opening and closing dates, then pairs of summary
// field and level) and the filters last run with the posting and the batch valuation.
export const START_PREFERENCES = Object.freeze({
  "demo@harbourside.test": [
    {
      Key: "SortParameters(Actions)",
      Value: JSON.stringify({ context: "Actions", column: "Description", ascending: true }),
    },
    { Key: "PostValParameters", Value: "1/07/2023; 30/06/2024; 12; 2; 40; 0" },
    { Key: "PostTrans", Value: "12" },
    { Key: "BatchValuation1", Value: "30" },
  ],
});

function preferencesOf(demo, user) {
  demo.data.userPreferences ??= new Map();
  const name = user?.Username ?? "";
  if (!demo.data.userPreferences.has(name)) {
    demo.data.userPreferences.set(name, structuredClone(START_PREFERENCES[name] ?? []));
  }
  return demo.data.userPreferences.get(name);
}

export const profileHandlers = {
  // All of the user's entries without `Keys` and `Prefix`; else those named or prefixed.
  "ProfileService/GetUserPreferences": (query, { demo, user }) => {
    const keys = query.Keys ?? [];
    const prefix = query.Prefix ?? "";
    const entries = preferencesOf(demo, user).filter(
      (p) => (keys.length === 0 && prefix === "") || keys.includes(p.Key) || (prefix !== "" && p.Key.startsWith(prefix)),
    );
    return { Preferences: structuredClone(entries) };
  },

  // Replaces the user's entries by `Key`, adding the new ones.
  "ProfileService/UpdateUserPreferences": (command, { demo, user }) => {
    const entries = preferencesOf(demo, user);
    for (const preference of command.Preferences ?? []) {
      const at = entries.findIndex((p) => p.Key === preference.Key);
      const entry = { Key: preference.Key ?? "", Value: preference.Value ?? "" };
      if (at >= 0) entries[at] = entry;
      else entries.push(entry);
    }
    return {};
  },
};
