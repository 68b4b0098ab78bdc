// Handlers of the find tools: the server's named contexts for the developer's context tool,
// the child assets of an asset as a list context, and no view fields for the contexts the
// setting `contextsWithoutViewFields` names (none unless a test names them, so that the header's
// find box can show its retry button; a server describes the fields of every list context).
import { filterCanvasHandlers } from "./filter_canvas_handlers.mjs";
import { standardActionHandlers } from "./standard_action_handlers.mjs";

const baseListViewFields = filterCanvasHandlers["KnowledgeBaseService/ListViewFields"];
// The Find in force before these handlers (standard actions, map views, the grids, the views).
const baseFind = standardActionHandlers["ViewService/Find"];

// The contexts the Find handlers serve, in the order the server lists them.
const CONTEXT_DESCRIPTORS = [
  { Context: "Assets", ResultObjectType: "ObjectType_Asset", System: true },
  { Context: "ChildAssets", ResultObjectType: "ObjectType_Asset", ParameterObjectType: "ObjectType_Asset", System: true },
  {
    Context: "DefectsRelatedToAsset",
    ResultObjectType: "ObjectType_Defect",
    ParameterObjectType: "ObjectType_Asset",
    System: true,
  },
  { Context: "Actions", ResultObjectType: "ObjectType_Action", System: false },
  { Context: "Cyclic Actions", System: false },
];

export const findToolHandlers = {
  "ViewService/ListFindContexts": () => ({ ContextDescriptors: structuredClone(CONTEXT_DESCRIPTORS) }),

  "KnowledgeBaseService/ListViewFields": (query, context) => {
    if ((context.demo.settings.contextsWithoutViewFields ?? []).includes(query.Context))
      return { Context: query.Context, ViewFields: [] };
    return baseListViewFields(query, context);
  },

  // "ChildAssets": the assets whose parent is the parameter asset.
  "ViewService/Find": (query, context) => {
    if (query.Context !== "ChildAssets") return baseFind(query, context);
    const parent = query.ParameterObjectKey?.int32Value ?? 0;
    const children = new Set([...context.demo.assets.values()].filter((a) => a.ParentID === parent).map((a) => a.AssetID));
    const found = baseFind({ ...query, Context: "Assets", Criteria: undefined }, context);
    const set = found.RecordSet;
    set.rows = set.rows.filter((row) => children.has(row.columns[0].objectKeyValue.int32Value));
    set.count = set.totalCount = set.rows.length;
    set.contextDescriptor = { ...set.contextDescriptor, Context: "ChildAssets" };
    return found;
  },
};
