// Handlers of the API tier, keyed by "Service/Method". Each takes the request
// in protobuf JSON form and a context { demo, user, session, method } and
// returns the response in protobuf JSON form (an array of them, or an async
// iterable, for a server stream). A method of the descriptor without an entry
// here answers UNIMPLEMENTED; an entry whose method is not in the descriptor
// is never registered.
import { Code, ConnectError } from "@connectrpc/connect";

function notFound(what, id) {
  return new ConnectError(`${what} with id '${id}' not found`, Code.NotFound);
}

// A change-set field name as sent in "Changes" may be the field's proto name
// or its JSON name; both are the same for the register's capitalised names.
function applyChanges(record, changes, updated) {
  for (const name of changes ?? []) {
    if (updated && Object.hasOwn(updated, name)) record[name] = structuredClone(updated[name]);
    else delete record[name];
  }
}

export const handlers = {
  "SystemService/GetAvailableFeatures": (_req, { demo }) => demo.settings.availableFeatures,

  "AssetService/GetAsset": (id, { demo }) => {
    const asset = demo.assets.get(Number(id ?? 0));
    if (!asset) throw notFound("asset", id ?? 0);
    return asset;
  },

  "AssetService/UpdateAsset": (changeSet, { demo, user }) => {
    const id = changeSet.AssetObjectKey?.int32Value ?? changeSet.AssetID ?? 0;
    const asset = demo.assets.get(Number(id));
    if (!asset) throw notFound("asset", id);
    asset.Record ??= {};
    applyChanges(asset.Record, changeSet.Changes, changeSet.Updated);
    const now = new Date().toISOString();
    asset.Editor = user?.databaseUser ?? "";
    asset.EditDate = now;
    return {
      ObjectKey: { objectType: "ObjectType_Asset", int32Value: asset.AssetID },
      Accepted: true,
      LastEdit: now,
      Editor: asset.Editor,
      ObjectName: asset.Record.AssetDescription ?? "",
      ParentObjectKey: { objectType: "ObjectType_Asset", int32Value: asset.ParentID ?? 0 },
    };
  },
};
