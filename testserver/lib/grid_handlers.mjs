// List contexts of the wide grids: "Actions" with their costs and contractors, and "Cyclic
// Actions" with one row per cyclic action and asset; the field criteria of "Assets"
// (StringContains, EqualTo, NotSet on AssetID, BusinessID and AssetDescription); and the
// details of a cyclic action.
import { Code, ConnectError } from "./third_party.mjs";
import { ASSET_COLUMN_INDEX, actionFacts, viewHandlers } from "./view_handlers.mjs";
import { nextId } from "./change_set_handlers.mjs";

// The demo cyclic actions, by id: the assets each runs on and its details. Cycles 3 and 4 run
// on no asset until started.
const CYCLIC_ACTIONS = [
  { CyclicActionID: 1, Description: "Monthly pump inspection", Assets: [3, 4], NextDue: "2027-01-15T00:00:00Z", StandardActionDuration: 2.5 },
  { CyclicActionID: 2, Description: "Annual valve exercise", Assets: [5], NextDue: "2027-03-01T00:00:00Z", StandardActionDuration: 1 },
  { CyclicActionID: 3, Description: "Quarterly filter change", Assets: [], NextDue: "2027-02-10T23:30:00Z", StandardActionDuration: 3 },
  { CyclicActionID: 4, Description: "Yearly motor overhaul", Assets: [], NextDue: "2027-06-01T00:00:00Z", StandardActionDuration: 12 },
];

// The schedule values every cycle shares in the demo, and the unit of its length.
const CYCLE_DEFAULTS = { stdActionCycleUnit: "Months", modDuration: 0, CycleStopped: false, WoFormat: "Standard" };

const cycleOf = (id) => CYCLIC_ACTIONS.find((c) => c.CyclicActionID === id);

// The cycles running on each asset: those of the table, then what StartCyclicAction and
// RemoveCyclicAction changed; and the details UpdateCyclicAction wrote, by "cycle:asset".
function schedules(demo) {
  demo.data.cyclicSchedules ??= new Map();
  return demo.data.cyclicSchedules;
}

function scheduledOn(demo, asset) {
  const all = schedules(demo);
  if (!all.has(asset)) all.set(asset, new Set(CYCLIC_ACTIONS.filter((c) => c.Assets.includes(asset)).map((c) => c.CyclicActionID)));
  return all.get(asset);
}

function cycleDetails(demo, cycle, asset) {
  demo.data.cyclicDetails ??= new Map();
  const written = demo.data.cyclicDetails.get(`${cycle.CyclicActionID}:${asset}`);
  return structuredClone(
    written ?? {
      NextDue: cycle.NextDue,
      StandardActionDuration: cycle.StandardActionDuration,
      ...CYCLE_DEFAULTS,
      StdActionDescription: cycle.Description,
      AssetID: asset,
    },
  );
}

function assetIdOf(demo, key) {
  const id = Number(key?.int32Value ?? 0);
  if (!demo.assets.has(id)) throw new ConnectError(`asset with id '${id}' not found`, Code.NotFound);
  return id;
}

function knownCycles(keys) {
  return (keys ?? []).map((key) => {
    const cycle = cycleOf(Number(key?.int32Value ?? 0));
    if (!cycle || key.objectType !== "ObjectType_CyclicAction")
      throw new ConnectError(`cyclic action ${JSON.stringify(key)} not found`, Code.NotFound);
    return cycle;
  });
}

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

// The cycles running on the query's asset ("CyclicActionsForAsset") or not running on it
// ("UnscheduledCyclicActionsForAsset"), one row each with the asset in "__CyclicAssetID".
function cyclicActionsOfAsset(demo, query) {
  const asset = Number(query.ParameterObjectKey?.int32Value ?? 0);
  const running = demo.assets.has(asset) ? scheduledOn(demo, asset) : new Set();
  const active = query.Context === "CyclicActionsForAsset";
  const cycles = demo.assets.has(asset) ? CYCLIC_ACTIONS.filter((c) => running.has(c.CyclicActionID) === active) : [];
  const columns = [
    identity("ObjectType_CyclicAction"),
    column("__TITLE", "ValueType_String", 1),
    column("Description", "ValueType_String", 2),
    column("__CyclicAssetID", "ValueType_Int32", 3),
  ];
  const rows = cycles.map((c) => [
    { objectKeyValue: { objectType: "ObjectType_CyclicAction", int32Value: c.CyclicActionID } },
    { stringValue: c.Description },
    { stringValue: c.Description },
    { int32Value: asset },
  ]);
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

// Whether one row meets one field criterion: StringContains (any case), EqualTo, NotSet,
// ContainsAnyOf (an id list).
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
    case "CompareOperator_ContainsAnyOf":
      return (criterion.Value?.intListValue?.items ?? []).map(String).includes(text);
    default:
      return true;
  }
}

// The field criteria of the query's items (field lists of the top level); all must hold.
function fieldCriteria(query) {
  return (query.Criteria?.Items ?? []).flatMap((item) => (item.Fields ?? item.FieldList)?.Items ?? []);
}

// The ids of the assets that meet the field criteria of `query` (as the list "Assets" finds
// them), or null when it names none.
export function assetIdsMeeting(query, context) {
  const criteria = fieldCriteria(query);
  if (criteria.length === 0) return null;
  const rows = baseFind({ Context: "Assets", Limit: Number.MAX_SAFE_INTEGER }, context).RecordSet.rows;
  return new Set(rows.filter((row) => criteria.every((c) => meets(row, c))).map((row) => Number(cellText(row.columns[0]))));
}

export const gridHandlers = {
  "ViewService/Find": (query, context) => {
    if (query.Context === "Actions") return actions(context.demo, query);
    if (query.Context === "Cyclic Actions") return cyclicActions(query);
    if (query.Context === "CyclicActionsForAsset" || query.Context === "UnscheduledCyclicActionsForAsset")
      return cyclicActionsOfAsset(context.demo, query);
    const found = baseFind(query, context);
    const criteria = query.Context === "Assets" ? fieldCriteria(query) : [];
    if (criteria.length > 0) {
      const set = found.RecordSet;
      set.rows = set.rows.filter((row) => criteria.every((c) => meets(row, c)));
      set.count = set.rows.length;
    }
    return found;
  },

  // The details of a cyclic action on an asset it runs on; not found for any other pair.
  "ActionService/GetCyclicActionDetails": (request, { demo }) => {
    const id = request.CyclicActionObjectKey?.int32Value ?? 0;
    const asset = request.AssetID ?? 0;
    const found = cycleOf(id);
    if (!found || !demo.assets.has(asset) || !scheduledOn(demo, asset).has(id))
      throw new ConnectError(`cyclic action with id '${id}' not found`, Code.NotFound);
    return { details: cycleDetails(demo, found, asset) };
  },

  // The listed cycles start (stop) running on the asset.
  "ActionService/StartCyclicAction": (command, { demo }) => {
    const running = scheduledOn(demo, assetIdOf(demo, command.AssetObjectKey));
    for (const cycle of knownCycles(command.cyclicActionObjectKeys)) running.add(cycle.CyclicActionID);
    return {};
  },
  "ActionService/RemoveCyclicAction": (command, { demo }) => {
    const running = scheduledOn(demo, assetIdOf(demo, { int32Value: command.AssetID ?? 0 }));
    for (const cycle of knownCycles(command.cyclicActionObjectKeys)) running.delete(cycle.CyclicActionID);
    return {};
  },

  // A new open action of the asset from the listed cycles (a master action over several);
  // answers its id, which ActionService/GetAction then finds.
  "ActionService/CreateCyclicAction": (command, { demo }) => {
    const asset = assetIdOf(demo, command.AssetObjectKey);
    const cycles = knownCycles(command.cyclicActionObjectKeys);
    if (cycles.length === 0) throw new ConnectError("no cyclic action given", Code.InvalidArgument);
    const id = nextId(demo, "ObjectType_Action");
    demo.data.actions.push({
      ActionID: id,
      AssetID: asset,
      MasterActionID: 0,
      Description: cycles.map((c) => c.Description).join(", "),
      ContractorID: 0,
      Status: "Open",
      ActionType: cycles.length > 1 ? "ActionType_Master" : "ActionType_Cyclic",
    });
    return id;
  },

  // Keeps the updated details of a cycle running on its asset.
  "ActionService/UpdateCyclicAction": (changeSet, { demo }) => {
    const id = changeSet.StdActionID ?? 0;
    const asset = changeSet.Updated?.AssetID ?? 0;
    if (!cycleOf(id) || !demo.assets.has(asset) || !scheduledOn(demo, asset).has(id))
      throw new ConnectError(`cyclic action with id '${id}' not found`, Code.NotFound);
    demo.data.cyclicDetails ??= new Map();
    demo.data.cyclicDetails.set(`${id}:${asset}`, { ...CYCLE_DEFAULTS, ...structuredClone(changeSet.Updated) });
    return { ObjectKey: { objectType: "ObjectType_CyclicAction", int32Value: id }, Accepted: true };
  },
};
