// The asset-planning (ZIRE+) connector: the priority parameters' code lists "Param1" to
// "Param3", answered when a query names them, and ExportToExcel/GetDataForZirePlus, a stream
// of three FindResults whose first alone carries the columns. The columns' `index` values are
// not in list order, one caption holds "__", and the date-time column is empty in one row.
import { recordHandlers } from "./record_handlers.mjs";
import { Code, ConnectError } from "./third_party.mjs";

export const PRIORITY_PARAMETERS = [
  { CodeListID: 71, Name: "Param1", Description: "Service importance", Codes: [{ Code: 7101, Description: "High" }] },
  { CodeListID: 72, Name: "Param2", Description: "Network capacity", Codes: [{ Code: 7201, Description: "Full" }] },
  { CodeListID: 73, Name: "Param3", Description: "Failure consequence", Codes: [{ Code: 7301, Description: "Severe" }] },
];

const COLUMNS = [
  { alias: "AssetID", caption: "ID", valueType: "ValueType_Int32", index: 3 },
  { alias: "SubCategory", caption: "Sub Category", valueType: "ValueType_String", index: 0 },
  { alias: "AssetName", caption: "Asset Name", valueType: "ValueType_String", index: 5 },
  { alias: "Location", caption: "Location", valueType: "ValueType_String", index: 1 },
  { alias: "Material", caption: "Material", valueType: "ValueType_String", index: 6 },
  { alias: "Condition", caption: "Condition(1-5)", valueType: "ValueType_Int32", index: 2 },
  { alias: "Param3", caption: "Param3", valueType: "ValueType_Int32", index: 4 },
  { alias: "Internal", caption: "x__internal", valueType: "ValueType_String", index: 7 },
  { alias: "Inspected", caption: "Last Inspected", valueType: "ValueType_DateTime", index: 8 },
];

// The rows by column position (index), as the server sends them.
const ROWS = [
  ["Pumps", "Harbour Road", 2, 1, 3, "Inlet Pump 1", "Cast iron", "x", "2026-03-02T09:30:00Z"],
  ["Pumps", "Harbour Road", 3, 2, 2, "Inlet Pump 2", "Steel", "x", null],
  ["Mains", "Quay Street", 4, 3, 1, "Trunk Main", "=1+2", "x", "2025-11-20T14:05:00Z"],
  ["Mains", "Quay Street", 1, 4, 5, "Service Main", "PVC", "x", "2026-01-07T07:45:00Z"],
];

function value(column, text) {
  if (text === null || text === undefined) return { unknownValue: true };
  if (column.valueType === "ValueType_Int32") return { int32Value: text };
  if (column.valueType === "ValueType_DateTime") return { dateTimeValue: text };
  return { stringValue: text };
}

function row(cells) {
  const byIndex = [...COLUMNS].sort((a, b) => a.index - b.index);
  return { columns: byIndex.map((column) => value(column, cells[column.index])) };
}

export const zirePlusHandlers = {
  "KnowledgeBaseService/GetCodeLists": (query, ctx) => {
    const answer = recordHandlers["KnowledgeBaseService/GetCodeLists"](query, ctx);
    const names = (query.CodeListName ?? []).map((n) => String(n).toLowerCase());
    if (query.System || names.length === 0) return answer;
    const extra = PRIORITY_PARAMETERS.filter((list) => names.includes(list.Name.toLowerCase())).map((list) => ({
      CodeListID: list.CodeListID,
      CodeListName: list.Name,
      Description: list.Description,
      Items: list.Codes.map((c, order) => ({ CodeID: c.Code, CodeListID: list.CodeListID, Description: c.Description, Ordr: order + 1 })),
    }));
    return { Lists: [...(answer.Lists ?? []), ...extra] };
  },

  "ExportToExcel/GetDataForZirePlus": async function* (request) {
    if (![12, 13].includes(Number(request.FilterID ?? 0))) throw new ConnectError(`filter with id '${request.FilterID ?? 0}' not found`, Code.NotFound);
    const rows = Number(request.FilterID) === 13 ? [] : ROWS.map(row);
    yield { RecordSet: { columns: COLUMNS, rows: rows.slice(0, 1) } };
    yield { RecordSet: { rows: rows.slice(1, 3) } };
    yield { RecordSet: { rows: rows.slice(3) } };
  },
};
