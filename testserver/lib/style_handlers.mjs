// The map styles of the demo asset types: asset type 3 ("Pump") draws its assets as a red
// line and has icons for proposed, existing and disposed pumps. A saved change of a style
// field is answered back by the next read.
import { recordHandlers } from "./record_handlers.mjs";

const icon = (codePoint, argb) => ({
  StyleType: "icon_style",
  FontStyle: { Size: 30, Color: argb, CodePoint: codePoint, FontFamily: "FontAwesomeSolid", FontPackage: "miravolt_font_awesome" },
});

export const STYLE_FIELDS = ["MapStyle", "ProposedIconM4", "ExistingIconM4", "DisposedIconM4"];

export const ASSET_TYPE_STYLES = {
  3: {
    MapStyle: { StyleType: "line_style", LineStyle: { StrokeWidth: 5, StrokeColor: "4283215696", StrokeOpacity: 1 } },
    // A bolt in amber, green and grey.
    ProposedIconM4: icon(0xf0e7, "4294951175"),
    ExistingIconM4: icon(0xf0e7, "4283215696"),
    DisposedIconM4: icon(0xf0e7, "4288585374"),
  },
};

const getAssetType = recordHandlers["AssetTypeService/GetAssetType"];

export const styleHandlers = {
  "AssetTypeService/GetAssetType": (id, context) => {
    const entity = getAssetType(id, context);
    const saved = context.demo.data.savedRecords?.ObjectType_AssetType?.[entity.TypeID] ?? {};
    const styles = { ...(ASSET_TYPE_STYLES[entity.TypeID] ?? {}) };
    for (const name of STYLE_FIELDS) if (Object.hasOwn(saved, name)) styles[name] = saved[name];
    return { ...entity, Record: { ...entity.Record, ...styles } };
  },
};
