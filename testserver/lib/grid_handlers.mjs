// List contexts of the wide grids: "Actions" with their costs and contractors, and "Cyclic
// Actions" with one row per cyclic action and asset; the field criteria of "Assets"
// (StringContains, EqualTo, NotSet on AssetID, BusinessID and AssetDescription); and the
// details of a cyclic action.
import { Code, ConnectError } from "./third_party.mjs";
import { ASSET_COLUMN_INDEX, actionFacts, viewHandlers } from "./view_handlers.mjs";

// The demo cyclic actions, by id: the assets each runs on and its details.
const CYCLIC_ACTIONS = [
  { CyclicActionID: 1, Description: "Monthly pump inspection", Assets: [3, 4], NextDue: "2027-01-15T00:00:00Z", StandardActionDuration: 2.5 },
  { CyclicActionID: 2, Description: "Annual valve exercise", Assets: [5], NextDue: "2027-03-01T00:00:00Z", StandardActionDuration: 1 },
];

const column = (alias, valueType, index, extra = {}) => ({ alias, caption: alias, valueType, index, ...extra });
const identity = (objectType) =>
  column("ID", "ValueType_Int32", 0, { identity: true, relation: { path: "ID", objectType } });

function recordSet(columns, rows, query, objectType) {
  return {
    RecordSet: {
      columns,
      rows: rows.map((cells) => ({ columns: cells })),
      contextDescriptor: { Context: query.Context, ResultObjectType: objectType, PredefinedContextCriteria: [] },
      cursor: { more: false },
      count: rows.length,
      totalCount: rows.length,
    },
  };
}

function actions(demo, query) {
  const columns = [
    identity("ObjectType_Action"),
    column("__TITLE", "ValueType_String", 1),
    column("Description", "ValueType_String", 2),
    column("Status", "ValueType_String", 3),
    column("Actual Cost", "ValueType_Number", 4),
    column("Est Quantity", "ValueType_Number", 5),
    column("Actual Quantity", "ValueType_Number", 6),
    column("__ContractorID", "ValueType_Int32", 7),
    column("__SubContractorID", "ValueType_Int32", 8),
    column("__DONE", "ValueType_Boolean", 9),
    // What the deletion of selected actions reads.
    column("__Lock", "ValueType_String", 10),
    column("__ActionType", "ValueType_String", 11),
    { ...column("ActionReferenceID", "ValueType_String", 12), caption: "Action Reference ID" },
  ];
  const rows = demo.data.actions.map((a) => [
    { objectKeyValue: { objectType: "ObjectType_Action", int32Value: a.ActionID } },
    { stringValue: a.Description },
    { stringValue: a.Description },
    { stringValue: a.Status },
    { numberValue: 100 * a.ActionID + 0.5 },
    { numberValue: a.ActionID },
    { numberValue: a.ActionID + 1 },
    { int32Value: a.ContractorID },
    { int32Value: 0 },
    { booleanValue: a.Status === "Completed" },
    ...actionFacts(a),
  ]);
  return recordSet(columns, rows, query, "ObjectType_Action");
}

function cyclicActions(query) {
  const columns = [
    identity("ObjectType_CyclicAction"),
    column("__TITLE", "ValueType_String", 1),
    column("Description", "ValueType_String", 2),
    column("__CyclicAssetID", "ValueType_Int32", 3),
  ];
  const rows = CYCLIC_ACTIONS.flatMap((c) =>
    c.Assets.map((asset) => [
      { objectKeyValue: { objectType: "ObjectType_CyclicAction", int32Value: c.CyclicActionID } },
      { stringValue: c.Description },
      { stringValue: `${c.Description} (asset ${asset})` },
      { int32Value: asset },
    ]),
  );
  return recordSet(columns, rows, query, "ObjectType_CyclicAction");
}

const baseFind = viewHandlers["ViewService/Find"];

// The asset columns a find condition may name, by their position in the rows of "Assets".
const ASSET_FIELDS = {
  AssetID: ASSET_COLUMN_INDEX.AssetID,
  BusinessID: ASSET_COLUMN_INDEX.BusinessID,
  AssetDescription: ASSET_COLUMN_INDEX.AssetDescription,
};

function cellText(cell) {
  if (cell?.objectKeyValue) return String(cell.objectKeyValue.int32Value ?? 0);
  if (cell?.int32Value !== undefined) return String(cell.int32Value);
  return String(cell?.stringValue ?? "");
}

function conditionValue(value) {
  if (!value) return undefined;
  if (value.stringValue !== undefined) return value.stringValue;
  if (value.int32Value !== undefined) return String(value.int32Value);
  if (value.int64Value !== undefined) return String(value.int64Value);
  if (value.numberValue !== undefined) return String(value.numberValue);
  return undefined;
}

// Whether one row meets one field criterion: StringContains (any case), EqualTo, NotSet.
function meets(row, criterion) {
  // A view field's context path ("v_Assets.AssetDescription") or the bare field name.
  const position = ASSET_FIELDS[String(criterion.FieldName ?? "").split(".").pop()];
  if (position === undefined) return true;
  const text = cellText(row.columns[position]);
  const value = conditionValue(criterion.Value);
  switch (criterion.CompareOperator) {
    case "CompareOperator_StringContains":
      return value === undefined || text.toLowerCase().includes(value.toLowerCase());
    case "CompareOperator_EqualTo":
      return value === undefined || text === value;
    case "CompareOperator_NotSet":
      return text === "";
    default:
      return true;
  }
}

// The field criteria of the query's items (field lists of the top level); all must hold.
function fieldCriteria(query) {
  return (query.Criteria?.Items ?? []).flatMap((item) => (item.Fields ?? item.FieldList)?.Items ?? []);
}

export const gridHandlers = {
  "ViewService/Find": (query, context) => {
    if (query.Context === "Actions") return actions(context.demo, query);
    if (query.Context === "Cyclic Actions") return cyclicActions(query);
    const found = baseFind(query, context);
    const criteria = query.Context === "Assets" ? fieldCriteria(query) : [];
    if (criteria.length > 0) {
      const set = found.RecordSet;
      set.rows = set.rows.filter((row) => criteria.every((c) => meets(row, c)));
      set.count = set.rows.length;
    }
    return found;
  },

  // The details of a cyclic action on one of its assets; not found for any other pair.
  "ActionService/GetCyclicActionDetails": (request) => {
    const id = request.CyclicActionObjectKey?.int32Value ?? 0;
    const found = CYCLIC_ACTIONS.find((c) => c.CyclicActionID === id && c.Assets.includes(request.AssetID ?? 0));
    if (!found) throw new ConnectError(`cyclic action with id '${id}' not found`, Code.NotFound);
    return { details: { NextDue: found.NextDue, StandardActionDuration: found.StandardActionDuration } };
  },
};
