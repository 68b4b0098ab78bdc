// The financial tools: the saved filters each tool lists and names, the fields a posting can be
// summarised by (a preview adds a column for each chosen one it lists and does not carry); a run with a filter answers a job (a filter of id 999 is refused), a
// roll-back and the acceptance or clearing of a posting answer none; the preview of a posting answers rows with
// two summary columns, a real and a date ("Amount", "Transaction Date"), and none for the
// description "Nothing"; the comments of valuation transactions; and the lists "Postings" (two
// postings) and "ValuationTransactionsForAsset" (transactions with "Comments"); journal
// entries of an asset (asset 999 is refused); the rollback of a transaction, which answers a
// job, none for transaction 42 and a refusal for 999. Merged into the table of handlers.mjs.
import { Code, ConnectError } from "./third_party.mjs";
import { addScriptedJob } from "./job_handlers.mjs";
import { recordHandlers } from "./record_handlers.mjs";
import { relationHandlers } from "./relation_handlers.mjs";

const baseFind = relationHandlers["ViewService/Find"];
const baseHeaders = recordHandlers["ViewService/GetObjectHeaders"];

// The saved filters a tool may run with, listed in the tool's own list context; a tool's filter
// key has the tool's object type and the filter's id.
const TOOL_FILTER_CONTEXTS = {
  ExpiryDateCalculatorFilters: "ObjectType_ExpiryDateCalculator",
  ReplacementCostModificationFilters: "ObjectType_ReplacementCostModification",
  BatchIndexationFilters: "ObjectType_BatchIndexation",
  BatchDepreciationFilters: "ObjectType_BatchDepreciation",
  BatchValuationFilters: "ObjectType_BatchValuation",
  PostTransactionsFilters: "ObjectType_PostTransactions",
};
const TOOL_TYPES = new Set(Object.values(TOOL_FILTER_CONTEXTS));
const TOOL_FILTERS = [
  { id: 12, name: "Pumps in poor condition" },
  { id: 30, name: "Asset costs" },
];
const TOOL_FILTER_COLUMNS = [
  { alias: "FilterID", caption: "Filter", valueType: "ValueType_ObjectKey", index: 0 },
  { alias: "FilterName", caption: "Name", valueType: "ValueType_String", index: 1 },
];

const JOB_TYPES = {
  ExpiryDateRecalculationProcessParameters: "JobType_ExpiryDateRecalculation",
  ReplacementCostModificationProcessParameters: "JobType_ReplacementCostModification",
  IndexationUpdateProcessParameters: "JobType_IndexationUpdate",
  DepreciationRecalculationProcessParameters: "JobType_DepreciationRecalculation",
  RevaluationProcessParameters: "JobType_Revaluation",
  BatchRollbackProcessParameters: "JobType_TransactionRollback",
  PostTransactionsProcessParameters: "JobType_PostTransactions",
};

function runParameters(command) {
  const name = Object.keys(JOB_TYPES).find((key) => command[key] !== undefined);
  return name ? { name, parameters: command[name] } : { name: undefined, parameters: {} };
}

function filterOf(parameters) {
  return parameters.FilterObjectKey ?? parameters.MarkAsPosting?.FilterObjectKey;
}

const PREVIEW_COLUMNS = [
  { alias: "ID", caption: "ID", valueType: "ValueType_Int32", index: 0 },
  { alias: "AssetDescription", caption: "Asset", valueType: "ValueType_String", index: 1 },
  { alias: "Amount", caption: "Amount", valueType: "ValueType_Number", index: 2 },
  { alias: "TransactionDate", caption: "Transaction Date", valueType: "ValueType_DateTime", index: 3 },
  { alias: "Quantity", caption: "Quantity", valueType: "ValueType_Int32", index: 4 },
];

const previewRow = (id, asset, amount, date, quantity) => ({
  columns: [
    { int32Value: id },
    { stringValue: asset },
    { numberValue: amount },
    date ? { dateTimeValue: date } : { unknownValue: true },
    { int32Value: quantity },
  ],
});

const PREVIEW_ROWS = [
  previewRow(1, "Pump station", 2.5, "2024-03-01T02:30:00Z", 7),
  previewRow(2, "Reservoir", 1234.5, "2024-03-01T02:30:00Z", 3),
  previewRow(3, "Pipe main", 2.5, undefined, 1),
];

const POSTINGS_COLUMNS = [
  { alias: "PostID", caption: "Posting", valueType: "ValueType_ObjectKey", index: 0 },
  { alias: "PostDate", caption: "Date", valueType: "ValueType_DateTime", index: 1 },
  { alias: "Description", caption: "Description", valueType: "ValueType_String", index: 2 },
];

const posting = (id, date, description) => ({
  columns: [
    { objectKeyValue: { objectType: "ObjectType_PostTransactions", int32Value: id } },
    { dateTimeValue: date },
    { stringValue: description },
  ],
});

const TRANSACTION_COLUMNS = [
  {
    alias: "ID",
    caption: "Transaction",
    valueType: "ValueType_ObjectKey",
    index: 0,
    identity: true,
    relation: { path: "ID", objectType: "ObjectType_ValuationTransaction" },
  },
  { alias: "TransactionType", caption: "Type", valueType: "ValueType_String", index: 1 },
  { alias: "Comments", caption: "Comments", valueType: "ValueType_String", index: 2 },
];

function transactions(demo) {
  demo.data.transactionComments ??= { 41: "  Revalued after the flood  ", 42: "" };
  return [41, 42].map((id) => ({
    columns: [
      { objectKeyValue: { objectType: "ObjectType_ValuationTransaction", int32Value: id } },
      { stringValue: id === 41 ? "Revaluation" : "Depreciation" },
      { stringValue: demo.data.transactionComments[id] ?? "" },
    ],
  }));
}

// The fields a posting can be summarised by: "Not set" (FieldID 0), the asset priority and the
// function (hierarchy fields) and the asset type. The server's own IsHierarchy and IsList are
// left unset: the client works them out from the names.
const SUMMARY_FIELDS = [
  { FieldID: 0, Display: "Not set", QueryName: "", FieldName: "" },
  {
    FieldID: 12,
    Display: "Asset Priority",
    QueryView: "vwAssets",
    QueryName: "Assets",
    Caption: "Asset Priority",
    FieldName: "SysUserHierarchy1",
    CodeField: "Hierarchy",
    TableName: "tblAsset",
  },
  {
    FieldID: 40,
    Display: "Asset Type",
    QueryView: "vwAssets",
    QueryName: "Assets",
    Caption: "Asset Type",
    FieldName: "AssetTypeID",
    TableName: "tblAsset",
  },
  {
    FieldID: 41,
    Display: "Function",
    QueryView: "vwAssets",
    QueryName: "Assets",
    Caption: "Function",
    FieldName: "FunctionID",
    CodeField: "Hierarchy",
    TableName: "tblAsset",
  },
];

function recordSet(columns, rows) {
  return { RecordSet: { columns, rows, count: rows.length, totalCount: rows.length } };
}

export const financialHandlers = {
  "FinancialUtilitiesService/LoadSummaryViewFields": () => ({ SummaryFields: structuredClone(SUMMARY_FIELDS) }),

  "FinancialUtilitiesService/RunFinancialToolsProcess": (command, { demo }) => {
    const { name, parameters } = runParameters(command);
    if (parameters.PostOrClear) return {};
    if (parameters.MarkAsPosting?.Description === "Refused") throw new ConnectError("the posting was refused", Code.FailedPrecondition);
    const filter = filterOf(parameters);
    if (filter?.int32Value === 999) throw new ConnectError(`filter with id '999' not found`, Code.NotFound);
    if (!name || !filter) return {};
    const { jobKey } = addScriptedJob(demo, {
      jobType: JOB_TYPES[name],
      title: "Running the financial tool",
      steps: [
        { status: "JobStatus_Processing", workDone: 0.5 },
        { status: "JobStatus_Completed", workDone: 1, result: { empty: {} } },
      ],
    });
    return { JobKey: jobKey };
  },

  "FinancialUtilitiesService/PreviewPostTransactions": (command) => {
    const posting = command.PostTransactionsProcessParameters?.MarkAsPosting ?? {};
    if (posting.FilterObjectKey?.int32Value === 999) throw new ConnectError("the preview failed", Code.Internal);
    // A listed summary field the rows do not carry gets a column of its own, named by its
    // caption; a field the server does not list gets none.
    const extra = (posting.SummaryViewFieldsData?.SummaryFields ?? [])
      .map((f) => f.Caption ?? "")
      .filter(
        (caption, at, all) =>
          SUMMARY_FIELDS.some((f) => f.Caption === caption) &&
          !PREVIEW_COLUMNS.some((c) => c.caption === caption) &&
          all.indexOf(caption) === at,
      );
    const columns = [
      ...PREVIEW_COLUMNS,
      ...extra.map((caption, at) => ({ alias: caption.replace(/\W/g, ""), caption, valueType: "ValueType_String", index: PREVIEW_COLUMNS.length + at })),
    ];
    if (posting.Description === "Nothing") return { RecordSet: { columns, rows: [] } };
    const rows = PREVIEW_ROWS.map((row, n) => ({
      columns: [...row.columns, ...extra.map((caption) => ({ stringValue: `${caption} ${n % 2 === 0 ? "A" : "B"}` }))],
    }));
    return recordSet(columns, rows);
  },

  "AssetService/AddTransactionComment": (command, { demo }) => {
    const id = command.TransactionID ?? 0;
    if (id === 999) throw new ConnectError(`transaction with id '999' not found`, Code.NotFound);
    demo.data.transactionComments ??= {};
    demo.data.transactionComments[id] = command.comment ?? "";
    return {};
  },

  "AssetService/JournalEntry": (command) => {
    if (command.AssetObjectKey?.int32Value === 999) throw new ConnectError(`asset with id '999' not found`, Code.NotFound);
    return {};
  },

  "AssetService/RollbackTransactions": (command, { demo }) => {
    const id = command.TransactionID ?? 0;
    if (id === 999) throw new ConnectError(`transaction with id '999' not found`, Code.NotFound);
    if (id === 42) return { jobId: "", jobType: "JobType_TransactionRollback" };
    return addScriptedJob(demo, {
      jobType: "JobType_TransactionRollback",
      title: "Rolling back the transaction",
      steps: [
        { status: "JobStatus_Processing", workDone: 0.5 },
        { status: "JobStatus_Completed", workDone: 1, result: { empty: {} } },
      ],
    }).jobKey;
  },

  "ViewService/Find": (query, context) => {
    if (query.Context === "Postings") {
      return recordSet(POSTINGS_COLUMNS, [
        posting(5, "2024-02-29T23:00:00Z", "February posting"),
        posting(6, "2024-03-31T22:00:00Z", "March posting"),
      ]);
    }
    if (query.Context === "ValuationTransactionsForAsset") return recordSet(TRANSACTION_COLUMNS, transactions(context.demo));
    const tool = TOOL_FILTER_CONTEXTS[query.Context];
    if (tool) {
      return recordSet(
        TOOL_FILTER_COLUMNS,
        TOOL_FILTERS.map((f) => ({ columns: [{ objectKeyValue: { objectType: tool, int32Value: f.id } }, { stringValue: f.name }] })),
      );
    }
    return baseFind(query, context);
  },

  // A tool's filter key is named after its filter; every other key as the record handlers name it.
  "ViewService/GetObjectHeaders": (query, context) => {
    const headers = [];
    for (const key of query.ObjectKeys ?? []) {
      if (!TOOL_TYPES.has(key.objectType)) {
        headers.push(...baseHeaders({ ...query, ObjectKeys: [key] }, context).Headers);
        continue;
      }
      const filter = TOOL_FILTERS.find((f) => f.id === Number(key.int32Value ?? 0));
      if (filter) headers.push({ ObjectName: filter.name, ObjectKey: structuredClone(key) });
    }
    return { Headers: headers };
  },
};
