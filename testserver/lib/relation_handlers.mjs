// Handlers of the relations between actions, requests, defects and asset inspections: the
// RelateObjects command over the demo relations, and the list contexts that read them (the
// related lists of the object pages' tabs) together with the lists the relate selectors show
// ("Requests", "Defects"; "Actions" is the grid's; "ActionsRelatedToDefect" the e-mail offer's,
// which reads the same relations).
import { Code, ConnectError } from "./third_party.mjs";
import { emailOfferHandlers } from "./email_offer_handlers.mjs";

const baseFind = emailOfferHandlers["ViewService/Find"];

const RELATED = {
  ActionsRelatedToRequest: ["ObjectType_Request", "ObjectType_Action"],
  DefectsRelatedToAction: ["ObjectType_Action", "ObjectType_Defect"],
  RequestsRelatedToAction: ["ObjectType_Action", "ObjectType_Request"],
  RequestsRelatedToAssetInspection: ["ObjectType_AssetInspection", "ObjectType_Request"],
};

const LISTS = {
  Requests: "ObjectType_Request",
  Defects: "ObjectType_Defect",
};

const same = (x, y) => x?.objectType === y?.objectType && (x?.int32Value ?? 0) === (y?.int32Value ?? 0);

// The ids of the objects of `type` related to `key`, in the order the relations were made.
export function relatedIds(demo, key, type) {
  const ids = [];
  for (const { a, b } of demo.data.relations) {
    const other = same(a, key) ? b : same(b, key) ? a : undefined;
    if (other?.objectType === type && !ids.includes(other.int32Value)) ids.push(other.int32Value);
  }
  return ids;
}

// The objects of a type as rows: [id, title, subtitle].
function objectsOf(demo, type) {
  switch (type) {
    case "ObjectType_Action":
      return demo.data.actions.map((a) => [a.ActionID, a.Description, a.Status ?? ""]);
    case "ObjectType_Request":
      return demo.data.requests.map((r) => [r.RequestID, r.Description, ""]);
    case "ObjectType_Defect":
      return demo.data.defects.map((d) => [d.DefectID, d.Description, ""]);
    default:
      return [];
  }
}

function listOf(context, objectType, rows) {
  return {
    RecordSet: {
      columns: [
        { alias: "ID", caption: "ID", valueType: "ValueType_Int32", identity: true, index: 0, relation: { path: "ID", objectType } },
        { alias: "__TITLE", caption: "Title", valueType: "ValueType_String", index: 1 },
        { alias: "__SUBTITLE1", caption: "Subtitle", valueType: "ValueType_String", index: 2 },
        { alias: "Description", caption: "Description", valueType: "ValueType_String", index: 3 },
      ],
      rows: rows.map(([id, title, subtitle]) => ({
        columns: [
          { objectKeyValue: { objectType, int32Value: id } },
          { stringValue: title },
          { stringValue: subtitle },
          { stringValue: title },
        ],
      })),
      contextDescriptor: { Context: context, ResultObjectType: objectType },
      cursor: { more: false },
      count: rows.length,
      totalCount: rows.length,
    },
  };
}

function checkKey(key, what) {
  if (!key?.objectType || !(key.int32Value > 0)) throw new ConnectError(`relation without ${what}`, Code.InvalidArgument);
}

export const relationHandlers = {
  // Adds the Added relations (a relation made twice is kept once) and drops the Removed ones.
  "RelationsService/RelateObjects": (command, { demo }) => {
    const added = command.Added ?? [];
    const removed = command.Removed ?? [];
    for (const { a, b } of [...added, ...removed]) {
      checkKey(a, "a");
      checkKey(b, "b");
    }
    for (const { a, b } of added) {
      if (!demo.data.relations.some((r) => (same(r.a, a) && same(r.b, b)) || (same(r.a, b) && same(r.b, a))))
        demo.data.relations.push({ a, b });
    }
    demo.data.relations = demo.data.relations.filter(
      (r) => !removed.some(({ a, b }) => (same(r.a, a) && same(r.b, b)) || (same(r.a, b) && same(r.b, a))),
    );
    return {};
  },

  "ViewService/Find": (query, context) => {
    const { demo } = context;
    if (LISTS[query.Context]) return listOf(query.Context, LISTS[query.Context], objectsOf(demo, LISTS[query.Context]));
    const related = RELATED[query.Context];
    if (!related) return baseFind(query, context);
    const [ownType, type] = related;
    const parameter = { objectType: ownType, int32Value: query.ParameterObjectKey?.int32Value ?? 0 };
    const ids = relatedIds(demo, parameter, type);
    const rows = objectsOf(demo, type).filter(([id]) => ids.includes(id));
    return listOf(query.Context, type, rows);
  },
};
