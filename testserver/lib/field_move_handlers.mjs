// Handlers of the server commands that an action's form sends as soon as a field changes: the
// action moved to another asset, and a standard action applied to it. Each changes the demo
// action, so that the reloaded record shows it; an unknown id is not found.
import { Code, ConnectError } from "./third_party.mjs";
import { STANDARD_ACTIONS } from "./standard_action_handlers.mjs";

function notFound(what, id) {
  return new ConnectError(`${what} with id '${id}' not found`, Code.NotFound);
}

function actionOf(demo, id) {
  const action = demo.data.actions.find((a) => a.ActionID === Number(id ?? 0));
  if (!action) throw notFound("Action", id ?? 0);
  return action;
}

export const fieldMoveHandlers = {
  "ActionService/MoveAction": (command, { demo }) => {
    const action = actionOf(demo, command.ActionID);
    const asset = demo.assets.get(Number(command.AssetID ?? 0));
    if (!asset) throw notFound("Asset", command.AssetID ?? 0);
    action.AssetID = asset.AssetID;
    return {};
  },
  // The standard action's description replaces the action's when the choice overwrites
  // everything (Overwrite) or names the description.
  "ActionService/ApplyStandardAction": (command, { demo }) => {
    const action = actionOf(demo, command.ActionID);
    const id = Number(command.StdActionID ?? 0);
    const standard = STANDARD_ACTIONS.find((s) => s.StandardActionID === id);
    if (!standard) throw notFound("StandardAction", id);
    action.StdActionID = id;
    if (command.Overwrite === true || command.OverwriteOptions?.ActionDescription === true) action.Description = standard.Description;
    return {};
  },
};
