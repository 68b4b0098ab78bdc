// Handlers of the system settings the client writes back: each entry sent replaces the
// organisation's entry with exactly its key, or is added after the others.
export const systemSettingsHandlers = {
  "SystemService/UpdateSystemSettings": (command, { demo }) => {
    for (const entry of command.Settings ?? []) {
      const held = demo.data.systemSettings.findIndex((s) => s.Key === entry.Key);
      const stored = { Key: entry.Key ?? "", Value: entry.Value ?? "" };
      if (held >= 0) demo.data.systemSettings[held] = stored;
      else demo.data.systemSettings.push(stored);
    }
    return {};
  },
};
