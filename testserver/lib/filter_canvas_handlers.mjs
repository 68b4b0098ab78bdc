// Handlers of the filter builder's canvas and field panels: the relative date choices, the
// chosen output fields of a list or a saved filter as field identifiers, and for the
// "Queries" context fields of several views with date-time fields.
import { filterBuilderHandlers } from "./filter_builder_handlers.mjs";
import { knowledgeBaseHandlers } from "./knowledge_base_handlers.mjs";

const DATE_CHOICES = [
  { value: 1, tag: "DateChoice_Today", displayValue: "Today" },
  { value: 2, tag: "DateChoice_StartOfWeek", displayValue: "Start of week" },
];

// "<FieldId>@<view>"; the malformed ones name nothing and are skipped by the client.
const IDENTIFIERS = {
  "Assets:Set View Fields": ["102@Assets", "101@Assets", "12", "a@b@c", "x@Assets", "999@Nowhere"],
  filter30: ["109@Assets", "101@Assets"],
};

function queryField(view, path, label, valueType, fieldId, objectType) {
  return {
    ObjectAttribute: { ObjectType: objectType, Path: path, Caption: `${view}|${label}`, ValueType: valueType },
    ContextPath: `v_${view.replace(/ /g, "")}.${path}`,
    Label: label,
    FieldId: fieldId,
    qView: view,
  };
}

// A query over several views: its own ("Queries"), assets, asset types and actions, each with
// a date-time field.
const QUERY_FIELDS = [
  queryField("Queries", "RunDate", "Run date", "ValueType_DateTime", 231, "ObjectType_Asset"),
  queryField("Queries", "RunBy", "Run by", "ValueType_String", 232, "ObjectType_Asset"),
  queryField("Assets", "AssetID", "Asset ID", "ValueType_Int32", 201, "ObjectType_Asset"),
  queryField("Assets", "EditDate", "Edited", "ValueType_DateTime", 202, "ObjectType_Asset"),
  queryField("Assets", "InstallDate", "Install date", "ValueType_Date", 203, "ObjectType_Asset"),
  queryField("Asset Types", "TypeName", "Type name", "ValueType_String", 211, "ObjectType_AssetType"),
  queryField("Asset Types", "Created", "Created", "ValueType_DateTime", 212, "ObjectType_AssetType"),
  queryField("Actions", "ActionID", "Action ID", "ValueType_Int32", 221, "ObjectType_Action"),
  queryField("Actions", "Due", "Due", "ValueType_DateTime", 222, "ObjectType_Action"),
];

const baseDescribe = knowledgeBaseHandlers["KnowledgeBaseService/DescribeEnumeration"];
const baseListViewFields = filterBuilderHandlers["KnowledgeBaseService/ListViewFields"];

export const filterCanvasHandlers = {
  "KnowledgeBaseService/DescribeEnumeration": (request, context) => {
    const answer = baseDescribe(request, context);
    if ((request.EnumerationTypeNames ?? []).includes("EnumerationType_DateChoice"))
      answer.Enumerations.push({ enumerationType: "EnumerationType_DateChoice", values: structuredClone(DATE_CHOICES) });
    return answer;
  },

  "ViewService/ListAvailableViewFields": (query) => {
    if (query.Context !== undefined) return { fieldIdentifiers: structuredClone(IDENTIFIERS[query.Context] ?? []) };
    return { fieldIdentifiers: structuredClone(IDENTIFIERS[`filter${query.FilterID ?? 0}`] ?? []) };
  },

  "KnowledgeBaseService/ListViewFields": (query, context) => {
    if (query.Context === "Queries") return { Context: "Queries", ViewFields: structuredClone(QUERY_FIELDS) };
    return baseListViewFields(query, context);
  },
};
