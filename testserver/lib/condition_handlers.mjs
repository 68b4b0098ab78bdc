// Handlers of the assets' condition inspections. Merged into the table of handlers.mjs.
import { Code, ConnectError } from "./third_party.mjs";

export const conditionHandlers = {
  // Keeps the asset's current inspection as a condition history and starts the new one on
  // the given date; answers Empty. An unknown asset, or a key of another type, is refused.
  "AssetService/CreateAssetConditionHistory": (command, { demo }) => {
    const key = command.AssetObjectKey ?? {};
    const id = Number(key.int32Value ?? 0);
    const asset = key.objectType === "ObjectType_Asset" ? demo.assets.get(id) : undefined;
    if (!asset) throw new ConnectError(`asset with id '${id}' not found`, Code.NotFound);
    if (!command.InspectionDate) throw new ConnectError("an inspection date is required", Code.InvalidArgument);
    const current = asset.Inspection ?? {};
    demo.data.conditionHistories.push({
      AssetID: id,
      Inspection: structuredClone(current),
      InspectionDate: command.InspectionDate,
    });
    asset.Inspection = { ...current, InspectionDate: command.InspectionDate };
    return {};
  },
};
