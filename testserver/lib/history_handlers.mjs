import { Code, ConnectError } from "./third_party.mjs";
import { START_FAVOURITES } from "./favourites_demo.mjs";

// ProfileService handlers of the user's history (recently viewed items). Each user's items
// live in memory on the demo data, so a reset restores the starting items below.

// The items each demo user starts with, by username: two with a last use, one without, and
// one string-keyed saved filter.
export const START_HISTORY = Object.freeze({
  "demo@harbourside.test": [
    {
      Link: { ObjectKey: { objectType: "ObjectType_Asset", int32Value: 3 }, LinkDescription: "Inlet Pump 1" },
      LastUsed: "2024-03-04T09:30:00Z",
    },
    {
      Link: { ObjectKey: { objectType: "ObjectType_Action", int32Value: 1 }, LinkDescription: "Quarterly pump service" },
      LastUsed: "2024-03-05T10:00:00Z",
    },
    { Link: { ObjectKey: { objectType: "ObjectType_Asset", int32Value: 5 }, LinkDescription: "Never used" } },
    {
      Link: {
        ObjectKey: { objectType: "ObjectType_Filter", stringValue: "/Filters/Pumps" },
        LinkDescription: "Pumps",
        Parameters: "Assets",
      },
      LastUsed: "2024-03-01T08:00:00Z",
    },
  ],
});

function historyOf(demo, user) {
  demo.data.userHistory ??= new Map();
  const name = user?.Username ?? "";
  if (!demo.data.userHistory.has(name)) demo.data.userHistory.set(name, structuredClone(START_HISTORY[name] ?? []));
  return demo.data.userHistory.get(name);
}

// The whole key: its type and whichever id member it carries.
function sameKey(a, b) {
  return (
    (a?.objectType ?? "") === (b?.objectType ?? "") &&
    (a?.int32Value ?? null) === (b?.int32Value ?? null) &&
    (a?.stringValue ?? null) === (b?.stringValue ?? null)
  );
}

function favouritesOf(demo, user) {
  const name = user?.Username ?? "";
  demo.data.favourites[name] ??= structuredClone(START_FAVOURITES[name] ?? []);
  return demo.data.favourites[name];
}

export const historyHandlers = {
  // The user's recently viewed items; with `Favourites` the user's favourites.
  "ProfileService/GetHistoryItems": (query, { demo, user }) =>
    query.Favourites
      ? { Items: structuredClone(favouritesOf(demo, user)) }
      : { Items: structuredClone(historyOf(demo, user)) },

  // A favourite of the key, after the user's others; a key already a favourite stays as it is.
  "ProfileService/AddFavourite": (command, { demo, user }) => {
    const key = command.ObjectKey;
    if (!key?.objectType || key.objectType === "ObjectType_None") throw new ConnectError("no favourite key", Code.InvalidArgument);
    const favourites = favouritesOf(demo, user);
    if (!favourites.some((f) => sameKey(f.Link?.ObjectKey, key)))
      favourites.push({ Link: { ObjectKey: structuredClone(key) }, Order: favourites.length + 1 });
    return {};
  },

  // Removes the favourite of the key; a key that is no favourite is not found.
  "ProfileService/RemoveFavourite": (command, { demo, user }) => {
    const favourites = favouritesOf(demo, user);
    const at = favourites.findIndex((f) => sameKey(f.Link?.ObjectKey, command.ObjectKey));
    if (at < 0) throw new ConnectError("favourite not found", Code.NotFound);
    favourites.splice(at, 1);
    return {};
  },

  // Each item replaces the one of the same key, or is added.
  "ProfileService/UpdateHistoryItems": (command, { demo, user }) => {
    const items = historyOf(demo, user);
    for (const item of command.Items ?? []) {
      const at = items.findIndex((i) => sameKey(i.Link?.ObjectKey, item.Link?.ObjectKey));
      if (at >= 0) items[at] = structuredClone(item);
      else items.push(structuredClone(item));
    }
    return {};
  },

  // Removes the items of the links' keys.
  "ProfileService/RemoveHistoryItems": (command, { demo, user }) => {
    const items = historyOf(demo, user);
    for (const link of command.Items ?? []) {
      const at = items.findIndex((i) => sameKey(i.Link?.ObjectKey, link.ObjectKey));
      if (at >= 0) items.splice(at, 1);
    }
    return {};
  },
};
