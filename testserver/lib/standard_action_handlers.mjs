// The demo standard actions in the lists of "Standard Actions" (all of them) and
// "StandardActionsAvailableForAssetType" (those of the asset type in ParameterObjectKey: one
// for the valve type, three for the pump type), the standard defects and inspections of an
// asset type ("StandardDefectsAvailableForAssetType", whose rows carry "__StandardActionID",
// and "StandardAssetInspectionsAvailableForAssetType"). Other lists (an asset's inspection
// histories among them) pass to the map view handlers.
import { mapViewHandlers } from "./map_view_handlers.mjs";
import { STANDARD_DEFECTS, STANDARD_INSPECTIONS } from "./standard_items.mjs";

export const STANDARD_ACTIONS = [
  { StandardActionID: 11, Description: "Replace valve seal", AssetTypeID: 5 },
  { StandardActionID: 21, Description: "Pump overhaul", AssetTypeID: 3 },
  { StandardActionID: 22, Description: "Pump bearing check", AssetTypeID: 3 },
  { StandardActionID: 23, Description: "Pump impeller clean", AssetTypeID: 3 },
];

// The standard master actions: the "Standard Actions" list under the criterion
// v_StdActions.ActionType = "Master".
export const STANDARD_MASTER_ACTIONS = [{ StandardActionID: 2, Description: "Pump station master" }];
const asksForMasters = (query) => {
  const criteria = JSON.stringify(query.Criteria ?? {}, (_key, value) => (typeof value === "bigint" ? String(value) : value));
  return criteria.includes("v_StdActions.ActionType") && criteria.includes("Master");
};

const column = (alias, valueType, index, extra = {}) => ({ alias, caption: alias, valueType, index, ...extra });

function standardActions(query, actions) {
  const columns = [
    column("ID", "ValueType_Int32", 0, { identity: true, relation: { path: "ID", objectType: "ObjectType_StandardAction" } }),
    column("__TITLE", "ValueType_String", 1),
    column("Description", "ValueType_String", 2),
  ];
  const rows = actions.map((a) => ({
    columns: [
      { objectKeyValue: { objectType: "ObjectType_StandardAction", int32Value: a.StandardActionID } },
      { stringValue: a.Description },
      { stringValue: a.Description },
    ],
  }));
  return {
    RecordSet: {
      columns,
      rows,
      contextDescriptor: { Context: query.Context, ResultObjectType: "ObjectType_StandardAction", PredefinedContextCriteria: [] },
      cursor: { more: false },
      count: rows.length,
      totalCount: rows.length,
    },
  };
}

function recordSet(query, objectType, columns, rows) {
  return {
    RecordSet: {
      columns,
      rows,
      contextDescriptor: { Context: query.Context, ResultObjectType: objectType, PredefinedContextCriteria: [] },
      cursor: { more: false },
      count: rows.length,
      totalCount: rows.length,
    },
  };
}

const idColumn = (objectType) => column("ID", "ValueType_Int32", 0, { identity: true, relation: { path: "ID", objectType } });

function standardDefects(query) {
  const type = query.ParameterObjectKey?.int32Value ?? 0;
  const defects = STANDARD_DEFECTS.filter((d) => d.AssetTypeID === type);
  const columns = [
    idColumn("ObjectType_StandardDefect"),
    column("__TITLE", "ValueType_String", 1),
    column("Description", "ValueType_String", 2),
    column("__StandardActionID", "ValueType_Int32", 3),
  ];
  const rows = defects.map((d) => ({
    columns: [
      { objectKeyValue: { objectType: "ObjectType_StandardDefect", int32Value: d.StdDefectID } },
      { stringValue: d.Description },
      { stringValue: d.Description },
      d.StandardActionID ? { int32Value: d.StandardActionID } : {},
    ],
  }));
  return recordSet(query, "ObjectType_StandardDefect", columns, rows);
}

function standardInspections(query) {
  const type = query.ParameterObjectKey?.int32Value ?? 0;
  const columns = [idColumn("ObjectType_StandardInspection"), column("__TITLE", "ValueType_String", 1), column("Description", "ValueType_String", 2)];
  const rows = STANDARD_INSPECTIONS.filter((i) => i.AssetTypeID === type).map((i) => ({
    columns: [
      { objectKeyValue: { objectType: "ObjectType_StandardInspection", int32Value: i.StdInspectionID } },
      { stringValue: i.Description },
      { stringValue: i.Description },
    ],
  }));
  return recordSet(query, "ObjectType_StandardInspection", columns, rows);
}

const nextFind = mapViewHandlers["ViewService/Find"];

export const standardActionHandlers = {
  "ViewService/Find": (query, context) => {
    if (query.Context === "Standard Actions")
      return standardActions(query, asksForMasters(query) ? STANDARD_MASTER_ACTIONS : STANDARD_ACTIONS);
    if (query.Context === "StandardActionsAvailableForAssetType") {
      const type = query.ParameterObjectKey?.int32Value ?? 0;
      return standardActions(query, STANDARD_ACTIONS.filter((a) => a.AssetTypeID === type));
    }
    if (query.Context === "StandardDefectsAvailableForAssetType") return standardDefects(query);
    if (query.Context === "StandardAssetInspectionsAvailableForAssetType") return standardInspections(query);
    return nextFind(query, context);
  },
};
