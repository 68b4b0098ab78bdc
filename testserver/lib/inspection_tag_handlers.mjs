// Tagging assets as inspected: one call records the same inspection on every asset named and
// answers how many were tagged. An asset the register does not hold is not found, and then
// nothing is recorded.
import { Code, ConnectError } from "./third_party.mjs";

export const inspectionTagHandlers = {
  "AssetService/TagAsInspected": (command, { demo }) => {
    const ids = (command.AssetIDs ?? []).map(Number);
    const missing = ids.find((id) => !demo.assets.has(id));
    if (missing !== undefined) throw new ConnectError(`asset with id '${missing}' not found`, Code.NotFound);
    demo.data.inspectionTags ??= [];
    for (const id of ids) demo.data.inspectionTags.push({ AssetID: id, Inspection: structuredClone(command.Inspection ?? {}) });
    return ids.length;
  },
};
