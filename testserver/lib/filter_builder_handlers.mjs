// Handlers of the filter builder: stored criterion filters with their trees, the SQL of a
// query and the output fields of a list. New and updated filters are kept per demo data set,
// so a reset forgets them.
import { Code, ConnectError } from "./third_party.mjs";
import { allViewFields, knowledgeBaseHandlers } from "./knowledge_base_handlers.mjs";
import { viewHandlers } from "./view_handlers.mjs";

function viewField(path, caption, valueType, extra = {}) {
  return {
    FieldName: path,
    Caption: caption,
    FieldDefinition: {
      ObjectAttribute: { ObjectType: "ObjectType_Asset", Path: path, Caption: `Assets|${caption}`, ValueType: valueType },
      ...extra,
    },
  };
}

function criterion(id, order, field, operator, start, { open = "", close = "", join = "" } = {}) {
  return {
    CriterionID: id,
    Order_: order,
    Qview: "Assets",
    ViewField: field,
    CompareOperator: operator,
    OpenQuote: open,
    CloseQuote: close,
    Join: join,
    StartValue: start,
  };
}

const DESCRIPTION = viewField("AssetDescription", "Description", "ValueType_String");
const BUSINESS_ID = viewField("BusinessID", "Business ID", "ValueType_String");
const CONDITION = viewField("Condition", "Condition", "ValueType_Code");

// 7: "Pumps", the demo user's shared view (description contains "pump", as its list answers).
// 12: (description contains "pump" or business id starts with "P") and condition 4.
// 30: a query filter of jane's with its views and output fields; 32: one with its own SQL.
function baseFilters() {
  return new Map([
    [7, {
      Filter: { FilterID: 7, Context: "Assets", FilterName: "Pumps", Owner: "DREYES", FilterType: "FilterType_UserView",
        AttributeId: 0, CategoryId: 0, StdInspectionAttributeID: 0 },
      criterions: [criterion(1, 0, DESCRIPTION, "CompareOperator_StringContains", { stringValue: "pump" })],
    }],
    [12, {
      Filter: { FilterID: 12, Context: "Assets", FilterName: "Pumps in poor condition", Owner: "DREYES",
        FilterType: "FilterType_UserView", AttributeId: 0, CategoryId: 0, StdInspectionAttributeID: 0 },
      criterions: [
        criterion(3, 0, DESCRIPTION, "CompareOperator_StringContains", { stringValue: "pump" }, { open: "(", join: "Or" }),
        criterion(4, 1, BUSINESS_ID, "CompareOperator_StringStartsWith", { stringValue: "P" }, { close: ")", join: "And" }),
        criterion(5, 2, CONDITION, "CompareOperator_EqualTo", { int64Value: "4" }),
      ],
    }],
    [30, {
      Filter: { FilterID: 30, Context: "Assets", FilterName: "Asset costs", Owner: "jane",
        FilterType: "QueryBuilderFilter", AttributeId: 3, CategoryId: 0, StdInspectionAttributeID: 5,
        Sql: "  SELECT AssetID, Cost FROM v_Assets\n" },
      criterions: [criterion(7, 0, DESCRIPTION, "CompareOperator_StringContains", { stringValue: "main" })],
      QuerySelectedViews: [{ Qview: "Assets" }],
      QuerySelectedFields: [{ Qview: "Assets", Order: 1, FieldID: 101 }, { Qview: "Assets", Order: 2, FieldID: 109 }],
    }],
    [32, {
      Filter: { FilterID: 32, Context: "Assets", FilterName: "Hand-written", Owner: "jane",
        FilterType: "QueryBuilderFilter", Sql: "SELECT * FROM v_Assets WHERE Cost > 1000" },
      criterions: [],
    }],
  ]);
}

const stores = new WeakMap();

function filtersOf(demo) {
  if (!stores.has(demo.data)) stores.set(demo.data, { filters: baseFilters(), nextId: 40, viewFields: new Map() });
  return stores.get(demo.data);
}

function notFound(id) {
  return new ConnectError(`filter with id '${id ?? 0}' not found`, Code.NotFound);
}

function changeSet(id) {
  return { ObjectKey: { objectType: "ObjectType_Filter", int32Value: id }, Accepted: true };
}

const baseUpdate = viewHandlers["ViewService/UpdateCriterionFilter"];
const baseListViewFields = knowledgeBaseHandlers["KnowledgeBaseService/ListViewFields"];

export const filterBuilderHandlers = {
  "ViewService/GetCriterionFilter": (query, { demo }) => {
    const stored = filtersOf(demo).filters.get(Number(query.FilterID ?? 0));
    if (!stored) throw notFound(query.FilterID);
    return structuredClone(stored);
  },

  // Without an id a new filter (40, 41, …) with the filter part alone; with a stored id its
  // new contents; any other id answers as the view handlers do.
  "ViewService/UpdateCriterionFilter": (request, context) => {
    const store = filtersOf(context.demo);
    const id = Number(request.Filter?.FilterID ?? 0);
    if (id === 0) {
      const newId = store.nextId++;
      store.filters.set(newId, { Filter: { ...structuredClone(request.Filter ?? {}), FilterID: newId }, criterions: [] });
      return changeSet(newId);
    }
    if (store.filters.has(id)) {
      store.filters.set(id, structuredClone(request));
      return changeSet(id);
    }
    return baseUpdate(request, context);
  },

  // A fixed text naming the selected fields in order.
  "ViewService/GetSQLForQuery": (request) => {
    const fields = (request.QuerySelectedFields ?? [])
      .toSorted((a, b) => (a.Order ?? 0) - (b.Order ?? 0))
      .map((f) => `${f.Qview}.F${f.FieldID}`);
    const from = (request.QuerySelectedViews ?? []).map((v) => v.Qview).join(", ") || request.Filter?.Context;
    return { Sql: `SELECT ${fields.join(", ") || "*"} FROM ${from}` };
  },

  // Keeps the output fields of a stored filter, or of a list context.
  "ViewService/UpdateListViewFields": (changes, { demo }) => {
    const store = filtersOf(demo);
    if (changes.FilterID !== undefined) {
      if (!store.filters.has(Number(changes.FilterID))) throw notFound(changes.FilterID);
      store.viewFields.set(`filter:${changes.FilterID}`, changes.SelectedViewFields ?? []);
      return changeSet(Number(changes.FilterID));
    }
    store.viewFields.set(`context:${changes.Context ?? ""}`, changes.SelectedViewFields ?? []);
    return { Accepted: true };
  },

  // For a query, each field with its id (101, 102, … in list order) and view, and a row
  // number of no object type last (the client leaves it out).
  // A saved query opened from the queries tree or the history asks without a context: it is
  // offered every view.
  "KnowledgeBaseService/ListViewFields": (query, context) => {
    const answer =
      query.filterType === "Type_Query" && !query.Context
        ? { Context: "", ViewFields: allViewFields() }
        : baseListViewFields(query, context);
    if (query.filterType !== "Type_Query" || answer.ViewFields.length === 0) return answer;
    const rowNumber = { ObjectAttribute: { ObjectType: "ObjectType_None", Path: "RowNo", Caption: "Assets|Row", ValueType: "ValueType_Int32" } };
    answer.ViewFields = [...answer.ViewFields, rowNumber].map((f, i) => ({
      ...f,
      FieldId: 101 + i,
      qView: f.ObjectAttribute.Caption.split("|")[0].trim(),
    }));
    return answer;
  },
};
