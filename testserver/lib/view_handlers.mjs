// Handlers of the view service: the list queries of the query layer.
import { Code, ConnectError } from "./third_party.mjs";
import { INSPECTION_LISTS } from "./record_demo.mjs";
import { CONTRACTOR_COLUMNS, contractorRows } from "./contractor_handlers.mjs";
import { mapViewList } from "./map_view_demo.mjs";

// The columns of the register's asset views after the key, title and subtitle: what a user
// of the register reads in a list of assets, the type, department and condition by their
// names and code-list texts.
const ASSET_COLUMNS = [
  { alias: "AssetID", caption: "Asset ID", valueType: "ValueType_Int32" },
  { alias: "AssetDescription", caption: "Description", valueType: "ValueType_String" },
  { alias: "BusinessID", caption: "Business ID", valueType: "ValueType_String" },
  { alias: "AssetType", caption: "Type", valueType: "ValueType_String" },
  { alias: "Department", caption: "Department", valueType: "ValueType_String" },
  { alias: "Status", caption: "Status", valueType: "ValueType_String" },
  { alias: "Condition", caption: "Condition", valueType: "ValueType_String" },
];

// The one column of the other lists after the key, title and subtitle.
const DESCRIPTION_COLUMNS = [{ alias: "AssetDescription", caption: "Description", valueType: "ValueType_String" }];
// What lists of actions add: the lock statuses, the type's text ("Master" for a master action)
// and the reference shown to the user, which the deletion of selected actions reads.
const ACTION_FACT_COLUMNS = [
  { alias: "__Lock", caption: "__Lock", valueType: "ValueType_String" },
  { alias: "__ActionType", caption: "__ActionType", valueType: "ValueType_String" },
  { alias: "ActionReferenceID", caption: "Action Reference ID", valueType: "ValueType_String" },
];

const SUB_ACTION_ID_COLUMN = { alias: "ActionID", caption: "Action ID", valueType: "ValueType_Int32" };

// The cells of ACTION_FACT_COLUMNS of a demo action.
export function actionFacts(a) {
  return [
    { stringValue: [...(a.Lock ?? []), ...(a.ApprovalStatus ? [a.ApprovalStatus] : [])].join(" ") },
    { stringValue: a.ActionType === "ActionType_Master" ? "Master" : "Normal" },
    { stringValue: `ACT-${String(a.ActionID).padStart(4, "0")}` },
  ];
}

// The position of each asset column in the rows of an asset view.
export const ASSET_COLUMN_INDEX = Object.fromEntries(ASSET_COLUMNS.map((c, i) => [c.alias, 3 + i]));

// One row of an asset view: [id, title, subtitle, ...cells of ASSET_COLUMNS].
function assetRow(demo, a) {
  const record = a.Record ?? {};
  const type = demo.data.assetTypes.find((t) => t.AssetTypeID === record.TypeID);
  const unit = demo.data.organisationUnits.find((u) => u.OrganisationUnitID === record.DepartmentID);
  const conditions = demo.data.codeLists.find((list) => list.Name === "Condition")?.Codes ?? [];
  const condition = conditions.find((c) => c.Code === record.Condition);
  const description = record.AssetDescription ?? "";
  return [
    a.AssetID,
    description,
    record.BusinessID ?? "",
    { int32Value: a.AssetID },
    { stringValue: description },
    { stringValue: record.BusinessID ?? "" },
    { stringValue: type?.Name ?? "" },
    { stringValue: unit?.Name ?? "" },
    { stringValue: a.Status ?? "" },
    { stringValue: condition?.Description ?? "" },
  ];
}

// The rows a list context answers, as [id, title, subtitle, ...cells] lists (the cells of
// ASSET_COLUMNS for assets, one description text otherwise), or undefined for a context the
// demo organisation does not know. The saved filter 7 ("Pumps") lists the assets whose
// description names a pump, the saved view 12 ("Pumps in poor condition") those of them
// rated "Poor".
function contextRows(demo, context, query) {
  const assets = () => [...demo.assets.values()].sort((a, b) => a.AssetID - b.AssetID).map((a) => assetRow(demo, a));
  if (!context && Number(query.FilterID ?? 0) === 7) return assets().filter((row) => /pump/i.test(row[1]));
  if (!context && Number(query.FilterID ?? 0) === 12)
    return assets().filter((row) => /pump/i.test(row[1]) && row[ASSET_COLUMN_INDEX.Condition].stringValue === "Poor");
  // The saved filter 21 ("Open actions") lists the open actions.
  if (!context && Number(query.FilterID ?? 0) === 21)
    return demo.data.actions.filter((a) => a.Status === "Open").map((a) => [a.ActionID, a.Description, a.Status, { stringValue: a.Description }, ...actionFacts(a)]);
  // The saved view 22 ("Open Requests", the demo user's favourite) lists the requests not completed.
  if (!context && Number(query.FilterID ?? 0) === 22)
    return demo.data.requests
      .filter((r) => !(r.Lock ?? []).includes("Completed"))
      .map((r) => [r.RequestID, r.Description, "", { stringValue: r.Description }]);
  const parameterId = query.ParameterObjectKey?.int32Value ?? 0;
  const described = (id, title, subtitle, description) => [id, title, subtitle, { stringValue: description }];
  const actionRows = (list) => list.map((a) => [...described(a.ActionID, a.Description, a.Status, a.Description), ...actionFacts(a)]);
  switch (context) {
    // The related lists of an object's tabs.
    case "ChildAssets":
      return assets().filter((row) => demo.assets.get(row[0])?.ParentID === parameterId);
    case "ActionsRelatedToAsset":
      return actionRows(demo.data.actions.filter((a) => a.AssetID === parameterId));
    case "ActionsRelatedToAssetAndItsChildren": {
      const within = (id) => id === parameterId || (id > 0 && within(demo.assets.get(id)?.ParentID ?? 0));
      return actionRows(demo.data.actions.filter((a) => within(a.AssetID)));
    }
    // Sub-actions carry their id in an "Action ID" column too.
    case "SubActions":
      return actionRows(demo.data.actions.filter((a) => parameterId !== 0 && a.MasterActionID === parameterId)).map(
        (row) => [...row, { int32Value: row[0] }],
      );
    case "DefectsRelatedToAsset":
      return demo.data.defects
        .filter((d) => d.AssetID === (query.ParameterObjectKey?.int32Value ?? 0))
        .map((d) => described(d.DefectID, d.Description, "", d.Description));
    case "Assets":
      return assets();
    case "Contractors":
      return contractorRows(demo, query);
    case "LogBook":
      return demo.data.logBooks.map((l) => described(l.LogBookID, l.LogDescription, "", l.LogDescription));
    // The inspection lists of an asset's "Inspections" tab; the asset inspections under one
    // standard inspection take its key first and the asset's second.
    case "AssetConditionHistoriesForAsset":
    case "DefectInspectionsForAsset":
      return inspectionRows(context, (row) => row.AssetID === parameterId);
    case "AssetInspectionsRelatedToStdInspectionOfAsset": {
      const assetId = query.ParameterObjectKey2?.int32Value ?? 0;
      return inspectionRows(context, (row) => row.StdInspectionID === parameterId && row.AssetID === assetId);
    }
    default:
      return undefined;
  }
}

function inspectionRows(context, test) {
  return INSPECTION_LISTS[context].rows.filter(test).map((row) => [row.id, row.title, row.subtitle, { stringValue: row.title }]);
}

// The predefined criteria a list context offers, by context.
const PREDEFINED = {
  Assets: [
    { Name: "Existing", EnabledByDefault: true, Criteria: {} },
    { Name: "Disposed", EnabledByDefault: false, Criteria: {} },
  ],
};

const RESULT_TYPES = {
  LogBook: "ObjectType_LogBook",
  Assets: "ObjectType_Asset",
  ChildAssets: "ObjectType_Asset",
  ActionsRelatedToAsset: "ObjectType_Action",
  ActionsRelatedToAssetAndItsChildren: "ObjectType_Action",
  SubActions: "ObjectType_Action",
  DefectsRelatedToAsset: "ObjectType_Defect",
  Contractors: "ObjectType_Contractor",
  ...Object.fromEntries(Object.entries(INSPECTION_LISTS).map(([context, list]) => [context, list.objectType])),
};

function resultType(query) {
  if (!query.Context && [7, 12].includes(Number(query.FilterID ?? 0))) return "ObjectType_Asset";
  if (!query.Context && Number(query.FilterID ?? 0) === 21) return "ObjectType_Action";
  if (!query.Context && Number(query.FilterID ?? 0) === 22) return "ObjectType_Request";
  return RESULT_TYPES[query.Context] ?? "ObjectType_None";
}

// The saved filters of the demo organisation.
const FILTERS = [
  { FilterID: 7, Context: "Assets", FilterName: "Pumps", System: false },
  // The second layer of the demo map views.
  { FilterID: 40, Context: "Assets", FilterName: "Mains and valves", System: false },
];

// Saved views per list context; some are marked for use on mobile devices.
const VIEWS = {
  Actions: [{ FilterID: 21, FilterName: "Open actions", Context: "Actions", IsAvailableToMobile: false }],
  Assets: [
    { FilterID: 12, FilterName: "Pumps in poor condition", Context: "Assets", IsAvailableToMobile: true },
    { FilterID: 13, FilterName: "Assets without location", Context: "Assets", IsAvailableToMobile: false },
  ],
  Actions: [{ FilterID: 21, FilterName: "Open actions", Context: "Actions", IsAvailableToMobile: true }],
  Requests: [{ FilterID: 22, FilterName: "Open Requests", Context: "Requests", IsAvailableToMobile: false }],
  MapViews: [
    { MapViewID: 7, FilterName: "Water network", Context: "MapViews", IsAvailableToMobile: true },
    { MapViewID: 8, FilterName: "Generated network", Context: "MapViews", IsAvailableToMobile: false },
  ],
};

const KNOWN_FILTERS = new Set(Object.values(VIEWS).flat().map((v) => v.FilterID).filter((id) => id));

function knownFilter(id) {
  if (!KNOWN_FILTERS.has(Number(id ?? 0))) throw new ConnectError(`filter with id '${id ?? 0}' not found`, Code.NotFound);
}

function changeSet(id) {
  return { ObjectKey: { objectType: "ObjectType_Filter", int32Value: id }, Accepted: true };
}

// One page of `rows` ([id, title, subtitle, ...cells] lists) as a FindResult: `Limit` (3000
// by default) rows of page `PageNo`, with the server's count.
function pageOf(rows, query, objectType) {
  const limit = query.Limit > 0 ? query.Limit : 3000;
  const page = query.PageNo > 0 ? query.PageNo : 1;
  const slice = rows.slice((page - 1) * limit, page * limit);
  const more =
    objectType === "ObjectType_Asset"
      ? ASSET_COLUMNS
      : objectType === "ObjectType_Action"
        ? [...DESCRIPTION_COLUMNS, ...ACTION_FACT_COLUMNS, ...(query.Context === "SubActions" ? [SUB_ACTION_ID_COLUMN] : [])]
        : objectType === "ObjectType_Contractor"
          ? CONTRACTOR_COLUMNS
          : DESCRIPTION_COLUMNS;
  return {
    RecordSet: {
      columns: [
        {
          alias: "ID",
          caption: "ID",
          valueType: "ValueType_Int32",
          identity: true,
          index: 0,
          relation: { path: "ID", objectType },
        },
        { alias: "__TITLE", caption: "Title", valueType: "ValueType_String", index: 1 },
        { alias: "__SUBTITLE1", caption: "Subtitle", valueType: "ValueType_String", index: 2 },
        ...more.map((column, i) => ({ ...column, index: 3 + i })),
      ],
      rows: slice.map(([id, title, subtitle, ...cells]) => ({
        // Histories are keyed by text ("<asset>,<number>").
        columns: [
          { objectKeyValue: { objectType, ...(typeof id === "string" ? { stringValue: id } : { int32Value: id }) } },
          { stringValue: title },
          { stringValue: subtitle },
          ...cells,
        ],
      })),
      contextDescriptor: {
        ...(query.Context ? { Context: query.Context } : {}),
        ResultObjectType: objectType,
        PredefinedContextCriteria: PREDEFINED[query.Context] ?? [],
      },
      cursor: { more: page * limit < rows.length },
      count: rows.length,
      totalCount: rows.length,
    },
  };
}

// The defects of the action in ParameterObjectKey with their ids, descriptions and notes (an
// empty text for a defect without notes), in columns found by caption.
function defectDetails(demo, query) {
  const actionId = query.ParameterObjectKey?.int32Value ?? 0;
  const defects = demo.data.defects.filter((d) => actionId !== 0 && d.ActionID === actionId);
  return {
    RecordSet: {
      columns: [
        { alias: "DefectNotes", caption: "Defect Notes", valueType: "ValueType_String", index: 0 },
        { alias: "DefectID", caption: "Defect ID", valueType: "ValueType_Int32", index: 1 },
        { alias: "DefectDescription", caption: "Defect Description", valueType: "ValueType_String", index: 2 },
      ],
      rows: defects.map((d) => ({
        columns: [{ stringValue: d.Notes ?? "" }, { int32Value: d.DefectID }, { stringValue: d.Description }],
      })),
      contextDescriptor: { Context: query.Context, ResultObjectType: "ObjectType_Defect" },
      cursor: { more: false },
      count: defects.length,
      totalCount: defects.length,
    },
  };
}

export const viewHandlers = {
  "ViewService/DeleteFilter": (command, { demo }) => {
    knownFilter(command.FilterID);
    demo.data.deletedFilters.push(Number(command.FilterID));
    return {};
  },
  // Copies and moves answer the id of the filter made or moved.
  "ViewService/CopyFilterCommand": (command) => {
    knownFilter(command.ObjectKey?.int32Value);
    return changeSet(31);
  },
  "ViewService/MoveFilterCommand": (command) => {
    knownFilter(command.ObjectKey?.int32Value);
    return changeSet(command.ObjectKey.int32Value);
  },
  // A filter without id is created (id 40); an unknown id is not found.
  "ViewService/UpdateCriterionFilter": (filter) => {
    const id = filter.Filter?.FilterID;
    if (!id) return changeSet(40);
    knownFilter(id);
    return changeSet(id);
  },

  // The saved filters named in `FilterIDs`; else the saved views of `Context`, with
  // `ForMobile` only those marked for mobile use.
  "ViewService/ListFilters": (query, context) => {
    const ids = query.FilterIDs ?? [];
    if (ids.length > 0) {
      const all = [...FILTERS, ...Object.values(VIEWS).flat()];
      return { Filters: structuredClone(all.filter((f) => ids.includes(f.FilterID))) };
    }
    const views = structuredClone(VIEWS[query.Context] ?? []);
    return {
      Context: query.Context ?? "",
      Filters: (query.Context === "MapViews" ? mapViewList(context?.demo, views) : views).filter(
        (v) => !query.ForMobile || v.IsAvailableToMobile,
      ),
    };
  },

  "ViewService/Find": (query, { demo }) => {
    if (query.Context === "DefectsDetailsRelatedToAction") return defectDetails(demo, query);
    const rows = contextRows(demo, query.Context, query);
    if (!rows) throw new ConnectError(`context '${query.Context ?? query.FilterID ?? query.MapViewID}' not found`, Code.NotFound);
    return pageOf(rows, query, resultType(query));
  },

  // An SQL text beginning with "select" lists the assets, in pages of 3000 by `PageNo`; any
  // other text is refused.
  "ViewService/RunSQLForQuery": (request, { demo }) => {
    const sql = (request.Sql ?? "").trim();
    if (!/^select\b/i.test(sql)) throw new ConnectError("only select statements can be run", Code.InvalidArgument);
    return pageOf(contextRows(demo, "Assets", {}), { PageNo: request.PageNo }, "ObjectType_Asset");
  },
};
