// The extension configuration page's calls: the server's own hook names, the view fields of
// asset inspections, and the configurations as last saved (else the demo ones, with a server
// extension and a validation function besides; neither is called by the client).

import { EXTENSION_CONFIGURATIONS } from "./record_demo.mjs";

const ASSET_INSPECTION = "ObjectType_AssetInspection";

// The server's hooks in its order; the setting `serverExtensionHookNames` (a list, [] for
// none) replaces them.
export const SERVER_EXTENSION_HOOK_NAMES = Object.freeze(["SendToErp", "AuditTrail"]);

export const MORE_EXTENSION_CONFIGURATIONS = Object.freeze([
  {
    HookName: "SendToErp",
    HookDescription: "Sends saved work orders to the ERP",
    HookUrl: "/hooks/server/erp",
    HookType: "Server_Extension",
    ObjectType: "ObjectType_Asset",
    ExtensionKey: { objectType: "ObjectType_ExtensionConfiguration", int32Value: 4 },
  },
  {
    HookName: "Check Asset Code",
    HookDescription: "Checks the asset's business id",
    HookUrl: "/hooks/validate/asset-code",
    HookType: "Validation_Function",
    ObjectType: "ObjectType_Asset",
    FieldName: "BusinessID",
    ExtensionKey: { objectType: "ObjectType_ExtensionConfiguration", int32Value: 5 },
  },
]);

const ASSET_INSPECTION_FIELDS = [
  ["v_AssetInspections.InspectionID", "InspectionID", "Inspection ID", "ValueType_Int32"],
  ["v_AssetInspections.InspectionDate", "InspectionDate", "Inspection date", "ValueType_Date"],
].map(([contextPath, path, caption, valueType], index) => ({
  ContextPath: contextPath,
  ObjectAttribute: { ObjectType: ASSET_INSPECTION, Path: path, Caption: caption, ValueType: valueType },
  Label: caption,
  FieldId: 900 + index,
}));

export function extensionStoreHandlers(base) {
  const baseListViewFields = base["KnowledgeBaseService/ListViewFields"];
  return {
    "ExtensionService/GetAvailableServerExtensionHookNames": (_empty, { demo }) => ({
      serverExtensionHookName: structuredClone(demo.settings.serverExtensionHookNames ?? SERVER_EXTENSION_HOOK_NAMES),
    }),
    "ExtensionService/GetExtensionConfigurations": (_empty, ctx) => {
      const saved = ctx.demo.data.savedRecords?.ObjectType_ExtensionConfiguration?.[0]?.GetExtensionConfigurations;
      if (saved) return { GetExtensionConfigurations: structuredClone(saved) };
      const demoList = [...EXTENSION_CONFIGURATIONS, ...MORE_EXTENSION_CONFIGURATIONS];
      return {
        GetExtensionConfigurations: {
          Extensions: demoList.map((e) => ({ ...structuredClone(e), HookUrl: `${ctx.address}${e.HookUrl}` })),
        },
      };
    },
    "KnowledgeBaseService/ListViewFields": (query, context) => {
      if (query.Context === "Asset Inspections") return { Context: query.Context, ViewFields: structuredClone(ASSET_INSPECTION_FIELDS) };
      return baseListViewFields(query, context);
    },
  };
}
