// Handlers of the deletions: the deleted demo objects leave their lists (and so the lists and
// Get answers that read them); an id the demo does not hold answers NOT_FOUND.
import { Code, ConnectError } from "./third_party.mjs";

// Takes the objects of `list` whose `idField` is one of `ids` out of it.
function removeFrom(demo, list, idField, ids, what) {
  const rows = demo.data[list];
  for (const id of ids) {
    const at = rows.findIndex((row) => row[idField] === id);
    if (at < 0) throw new ConnectError(`${what} with id '${id}' not found`, Code.NotFound);
    rows.splice(at, 1);
  }
  return {};
}

const idsOf = (keys, single) => ((keys ?? []).length > 0 ? keys.map((k) => k.int32Value ?? 0) : [single ?? 0]);

export const deleteHandlers = {
  // The assets of AssetObjectKeys, else the asset of AssetID; an asset with children is refused.
  "AssetService/DeleteAsset": (command, { demo }) => {
    const ids = idsOf(command.AssetObjectKeys, command.AssetID);
    for (const id of ids)
      if (demo.data.assets.some((a) => a.ParentID === id && !ids.includes(a.AssetID)))
        throw new ConnectError(`asset ${id} has child assets`, Code.FailedPrecondition);
    return removeFrom(demo, "assets", "AssetID", ids, "Asset");
  },
  "ActionService/DeleteAction": (command, { demo }) => removeFrom(demo, "actions", "ActionID", [command.ActionID ?? 0], "Action"),
  "ActionService/DeleteActions": (command, { demo }) =>
    removeFrom(demo, "actions", "ActionID", idsOf(command.ActionObjectKeys, undefined).filter((id) => id > 0), "Action"),
  "DefectService/DeleteDefect": (command, { demo }) => removeFrom(demo, "defects", "DefectID", [command.DefectID ?? 0], "Defect"),
  "RequestService/DeleteRequest": (command, { demo }) =>
    removeFrom(demo, "requests", "RequestID", idsOf(command.RequestObjectKeys, command.RequestID), "Request"),
  "OrganisationUnitService/DeleteOrganisationUnit": (command, { demo }) =>
    removeFrom(demo, "organisationUnits", "OrganisationUnitID", [command.OrganisationUnitID ?? 0], "OrganisationUnit"),
  "ContractorService/DeleteContractor": (command, { demo }) =>
    removeFrom(demo, "contractors", "ContractorID", [command.ContractorID ?? 0], "Contractor"),
};
