// Handlers of the calls that attach and detach sub-actions, make a master action over existing
// actions and copy or move actions to another asset. They change the demo actions, which the
// "SubActions" and "ActionsRelatedToAsset" lists and ActionService/GetAction reflect. Unknown
// actions, masters and assets are refused.
import { Code, ConnectError } from "./third_party.mjs";
import { nextId } from "./change_set_handlers.mjs";

function notFound(what, id) {
  return new ConnectError(`${what} with id '${id}' not found`, Code.NotFound);
}

const idOf = (key) => Number(key?.int32Value ?? 0);

function actionOf(demo, id) {
  const action = demo.data.actions.find((a) => a.ActionID === id);
  if (!action) throw notFound("action", id);
  return action;
}

function assetOf(demo, key) {
  const id = idOf(key);
  if (!demo.assets.has(id)) throw notFound("asset", id);
  return id;
}

// Sets the master of every listed action; the master must exist.
function setMaster(command, demo, master) {
  const masterId = idOf(command.ActionObjectKey);
  actionOf(demo, masterId);
  const actions = (command.SubActionObjectKeys ?? []).map((key) => actionOf(demo, idOf(key)));
  for (const action of actions) action.MasterActionID = master(masterId);
  return {};
}

export const subActionHandlers = {
  "ActionService/AddSubAction": (command, { demo }) => setMaster(command, demo, (id) => id),
  "ActionService/RemoveSubAction": (command, { demo }) => setMaster(command, demo, () => 0),

  // A new master action under `MasterActionAssetID` (else the first action's asset) over the
  // listed actions; answers its id.
  "ActionService/CreateMasterActionForSubActions": (command, { demo }) => {
    const subs = (command.ActionIDs ?? []).map((id) => actionOf(demo, Number(id)));
    const assetId = Number(command.MasterActionAssetID?.value ?? command.MasterActionAssetID ?? 0) || subs[0]?.AssetID || 0;
    const id = nextId(demo, "ObjectType_Action");
    demo.data.actions.push({
      ActionID: id,
      AssetID: assetId,
      MasterActionID: 0,
      Description: command.ActionDescription ?? "",
      ContractorID: 0,
      Status: "Open",
      ActionType: "ActionType_Master",
    });
    for (const sub of subs) sub.MasterActionID = id;
    return id;
  },

  // New open copies of the actions under the asset, outside any master action.
  "ActionService/CopyActions": (command, { demo }) => {
    const assetId = assetOf(demo, command.AssetObjectKey);
    const actions = (command.ActionObjectKeys ?? []).map((key) => actionOf(demo, idOf(key)));
    for (const action of actions)
      demo.data.actions.push({ ...structuredClone(action), ActionID: nextId(demo, "ObjectType_Action"), AssetID: assetId, MasterActionID: 0, Lock: [] });
    return {};
  },

  "ActionService/MoveActions": (command, { demo }) => {
    const assetId = assetOf(demo, command.AssetObjectKey);
    const actions = (command.ActionObjectKeys ?? []).map((key) => actionOf(demo, idOf(key)));
    for (const action of actions) action.AssetID = assetId;
    return {};
  },
};
