// Handlers of the view service: the list queries of the query layer.
import { Code, ConnectError } from "@connectrpc/connect";

// The rows a list context answers, as [id, title] pairs, or undefined for a context the
// demo organisation does not know.
function contextRows(demo, context, query) {
  switch (context) {
    case "DefectsRelatedToAsset":
      return demo.data.defects
        .filter((d) => d.AssetID === (query.ParameterObjectKey?.int32Value ?? 0))
        .map((d) => [d.DefectID, d.Description]);
    case "Assets":
      return [...demo.assets.values()]
        .sort((a, b) => a.AssetID - b.AssetID)
        .map((a) => [a.AssetID, a.Record?.AssetDescription ?? ""]);
    default:
      return undefined;
  }
}

// The predefined criteria a list context offers, by context.
const PREDEFINED = {
  Assets: [
    { Name: "Existing", EnabledByDefault: true, Criteria: {} },
    { Name: "Disposed", EnabledByDefault: false, Criteria: {} },
  ],
};

const RESULT_TYPES = { Assets: "ObjectType_Asset", DefectsRelatedToAsset: "ObjectType_Defect" };

// The saved filters of the demo organisation.
const FILTERS = [{ FilterID: 7, Context: "Assets", FilterName: "Pumps", System: false }];

export const viewHandlers = {
  // The saved filters named in `FilterIDs`, else those of `Context`.
  "ViewService/ListFilters": (query) => {
    const ids = query.FilterIDs ?? [];
    const filters = FILTERS.filter((f) => (ids.length > 0 ? ids.includes(f.FilterID) : f.Context === query.Context));
    return { Filters: structuredClone(filters) };
  },

  // One page of a list context: `Limit` rows (3000 by default) of page `PageNo` (from 1);
  // `count` is the number of all matching rows.
  "ViewService/Find": (query, { demo }) => {
    const rows = contextRows(demo, query.Context, query);
    if (!rows) throw new ConnectError(`context '${query.Context ?? query.FilterID ?? query.MapViewID}' not found`, Code.NotFound);
    const limit = query.Limit > 0 ? query.Limit : 3000;
    const page = query.PageNo > 0 ? query.PageNo : 1;
    const slice = rows.slice((page - 1) * limit, page * limit);
    return {
      RecordSet: {
        columns: [
          {
            alias: "ID",
            caption: "ID",
            valueType: "ValueType_Int32",
            identity: true,
            index: 0,
            relation: { path: "ID", objectType: RESULT_TYPES[query.Context] ?? "ObjectType_None" },
          },
          { alias: "__TITLE", caption: "Title", valueType: "ValueType_String", index: 1 },
        ],
        rows: slice.map(([id, title]) => ({ columns: [{ int32Value: id }, { stringValue: title }] })),
        contextDescriptor: {
          Context: query.Context,
          ResultObjectType: RESULT_TYPES[query.Context] ?? "ObjectType_None",
          PredefinedContextCriteria: PREDEFINED[query.Context] ?? [],
        },
        cursor: { more: page * limit < rows.length },
        count: rows.length,
        totalCount: rows.length,
      },
    };
  },
};
