// The lifecycle of the register's assets: a split into two assets, a replacement (the asset
// reused under another type, or replaced by another asset) with its candidate lists, and a
// retirement.
import { Code, ConnectError } from "./third_party.mjs";
import { nextId } from "./change_set_handlers.mjs";

// The asset without candidates for a replacement, whose replacement answers 0.
export const NO_REPLACEMENT_ASSET = 8;

function key(objectType, id) {
  return { objectType, int32Value: id };
}

function assetOf(demo, id) {
  const asset = demo.assets.get(Number(id ?? 0));
  if (!asset) throw new ConnectError(`asset with id '${id ?? 0}' not found`, Code.NotFound);
  return asset;
}

function requestedId(request) {
  return Number(typeof request === "object" && request !== null ? request.value ?? 0 : request ?? 0);
}

export const assetLifecycleHandlers = {
  // The split-off part becomes a new asset beside the split one: a copy of its record with
  // the new measurement; the split asset keeps the rest.
  "AssetService/SplitAsset": (command, { demo }) => {
    const asset = assetOf(demo, command.AssetObjectKey?.int32Value);
    const current = Number(command.NewMeasurementForCurrentAsset ?? asset.Record?.Measurement ?? 0);
    const split = Number(command.NewMeasurementForNewAsset ?? 0);
    if (current < 0 || split < 0) {
      throw new ConnectError("a measurement cannot be negative", Code.InvalidArgument);
    }
    const id = nextId(demo, "ObjectType_Asset");
    const record = structuredClone(asset.Record ?? {});
    record.AssetDescription = `${record.AssetDescription ?? ""} (split)`;
    record.Measurement = split;
    if (command.LastTranDate) record.LastTranDate = command.LastTranDate;
    demo.assets.set(id, { ...structuredClone(asset), AssetID: id, Record: record, SplitAssetID: asset.AssetID });
    asset.Record = { ...asset.Record, Measurement: current };
    if (command.LastTranDate) asset.Record.LastTranDate = command.LastTranDate;
    return id;
  },

  // The other existing assets of the asset's type.
  "AssetService/GetAssetsForReplacement": (request, { demo }) => {
    const asset = assetOf(demo, requestedId(request));
    if (asset.AssetID === NO_REPLACEMENT_ASSET) return { Headers: [] };
    const type = asset.Record?.TypeID ?? 0;
    const others = [...demo.assets.values()].filter(
      (a) => a.AssetID !== asset.AssetID && (a.Record?.TypeID ?? 0) === type && (a.Status ?? "Existing") === "Existing",
    );
    return {
      Headers: others.map((a) => ({ ObjectName: a.Record?.AssetDescription ?? "", ObjectKey: key("ObjectType_Asset", a.AssetID) })),
    };
  },

  // Every asset type but the asset's own.
  "AssetService/GetTypesForReplacement": (request, { demo }) => {
    const asset = assetOf(demo, requestedId(request));
    if (asset.AssetID === NO_REPLACEMENT_ASSET) return { Headers: [] };
    const own = asset.Record?.TypeID ?? 0;
    return {
      Headers: demo.data.assetTypes
        .filter((t) => t.AssetTypeID !== own)
        .map((t) => ({ ObjectName: t.Name, ObjectKey: key("ObjectType_AssetType", t.AssetTypeID) })),
    };
  },

  // Reused under a new type: the asset itself; replaced: the replacing asset, the original
  // disposed of. The asset without candidates answers 0.
  "AssetService/ReplaceAsset": (command, { demo }) => {
    const asset = assetOf(demo, command.OriginalAssetObjectKey?.int32Value);
    if (asset.AssetID === NO_REPLACEMENT_ASSET) return 0;
    const replacing = Number(command.UpdatedAssetObjectKey?.int32Value ?? 0);
    if (replacing > 0) {
      assetOf(demo, replacing);
      asset.Status = "Disposed";
      asset.ReplacedAsset = replacing;
      return replacing;
    }
    const type = Number(command.UpdatedAssetTypeID ?? 0);
    if (type > 0) asset.Record = { ...asset.Record, TypeID: type };
    return asset.AssetID;
  },

  // The asset disposed of, with the date, the reason and who retired it.
  "AssetService/RetireAsset": (command, { demo }) => {
    const asset = assetOf(demo, command.AssetID);
    asset.Status = "Disposed";
    if (command.RetirementDate) asset.RetirementDate = { value: command.RetirementDate };
    asset.RetirementReason = command.RetirementReason ?? "";
    asset.RetirementUser = command.RetiredBy ?? "";
    return {};
  },
};
