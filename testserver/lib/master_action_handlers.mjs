// What the inputs of a new master action ask for: the common parent asset of the chosen
// actions, the deepest asset that holds (or is) every action's asset. Unknown actions are
// refused; actions without a common asset answer 0.
import { Code, ConnectError } from "./third_party.mjs";

function ancestry(demo, assetId) {
  const chain = [];
  for (let id = assetId; id && demo.assets.has(id); id = demo.assets.get(id).ParentID) chain.unshift(id);
  return chain;
}

export const masterActionHandlers = {
  "ActionService/GetCommonParentAssetForActions": (command, { demo }) => {
    const chains = (command.ActionIDs ?? []).map((id) => {
      const action = demo.data.actions.find((a) => a.ActionID === Number(id));
      if (!action) throw new ConnectError(`action with id '${id}' not found`, Code.NotFound);
      return ancestry(demo, action.AssetID);
    });
    let common = 0;
    for (let depth = 0; chains.length && chains.every((c) => c.length > depth && c[depth] === chains[0][depth]); depth++)
      common = chains[0][depth];
    return common;
  },
};
