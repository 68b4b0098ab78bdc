// Handlers of the knowledge-base service used by the condition editors: the view fields of
// the list contexts and the description of the compare operators.

import { PERMISSION_LEVELS } from "./account_demo.mjs";

function field(contextPath, objectType, path, caption, valueType, extra = {}) {
  const view = contextPath.split(".")[0].replace(/^v_|^tbl/, "");
  return {
    ContextPath: contextPath,
    Label: caption,
    ObjectAttribute: {
      ObjectType: objectType,
      Path: path,
      Caption: `${view}|${caption}`,
      ValueType: valueType,
      Nullable: extra.nullable ?? false,
      ...(extra.codeField ? { CodeField: extra.codeField } : {}),
    },
  };
}

const ASSET = "ObjectType_Asset";
const ACTION = "ObjectType_Action";
const DEFECT = "ObjectType_Defect";
const REQUEST = "ObjectType_Request";

// The fields of each list context: a mix of value types, one of unknown type, and the paths
// the client never offers.
const VIEW_FIELDS = {
  Assets: [
    field("v_Assets.AssetID", ASSET, "AssetID", "Asset ID", "ValueType_Int32"),
    field("v_Assets.AssetDescription", ASSET, "AssetDescription", "Description", "ValueType_String"),
    field("v_Assets.BusinessID", ASSET, "BusinessID", "Business ID", "ValueType_String"),
    field("v_Assets.Location", ASSET, "Location", "Location", "ValueType_String"),
    field("v_Assets.Condition", ASSET, "Condition", "Condition", "ValueType_Code", {
      codeField: { CodeFieldID: 1, CodeFieldName: "Condition" },
    }),
    field("v_Assets.InstallDate", ASSET, "InstallDate", "Install date", "ValueType_Date", { nullable: true }),
    field("v_Assets.EditDate", ASSET, "EditDate", "Edited", "ValueType_DateTime", { nullable: true }),
    field("v_Assets.IsCritical", ASSET, "IsCritical", "Critical", "ValueType_Boolean"),
    field("v_Assets.Cost", ASSET, "Cost", "Cost", "ValueType_Decimal"),
    field("v_Assets.Length", ASSET, "Length", "Length", "ValueType_Number"),
    field("v_Assets.Shape", ASSET, "Shape", "Shape", "ValueType_GeographyData"),
    field("v_Assets.Legacy", ASSET, "Legacy", "Legacy", "ValueType_Unknown"),
    field("tblTypes.TypeID", "ObjectType_AssetType", "TypeID", "Type", "ValueType_Int32"),
    field("tblFunction.FunctionID", "ObjectType_Function", "FunctionID", "Function", "ValueType_Int32"),
    field("tblOwner.OwnerID", ASSET, "OwnerID", "Owner", "ValueType_Int32"),
  ],
  Actions: [
    field("v_Actions.ActionID", ACTION, "ActionID", "Action ID", "ValueType_Int32"),
    field("v_Actions.ActionDescription", ACTION, "ActionDescription", "Description", "ValueType_String"),
    field("v_Actions.PO", ACTION, "PO", "Purchase order", "ValueType_String"),
    field("v_Actions.Notes", ACTION, "Notes", "Notes", "ValueType_String"),
    field("v_Actions.Priority", ACTION, "Priority", "Priority", "ValueType_Code", {
      codeField: { CodeFieldID: 2, CodeFieldName: "Priority" },
    }),
  ],
  Defects: [
    field("v_Defects.DefectID", DEFECT, "DefectID", "Defect ID", "ValueType_Int32"),
    field("v_Defects.DefectDescription", DEFECT, "DefectDescription", "Description", "ValueType_String"),
    field("tblStdDefectSI.SeverityID", DEFECT, "SeverityID", "Severity ID", "ValueType_Int32"),
    field("tblStdDefectSI.Severity", DEFECT, "Severity", "Severity", "ValueType_String"),
    field("tblStdDefectSI.Ordr", DEFECT, "Ordr", "Order", "ValueType_Int32"),
    field("tblStdDefectSI.StdDefectID", DEFECT, "StdDefectID", "Standard defect", "ValueType_Int32"),
  ],
  Requests: [
    field("v_Requests.ArqID", REQUEST, "ArqID", "Request ID", "ValueType_Int32"),
    field("v_Requests.Request", REQUEST, "Request", "Request", "ValueType_String"),
    field("v_Requests.EntryDate", REQUEST, "EntryDate", "Entered", "ValueType_Date", { nullable: true }),
  ],
};

// The compare operators as the server describes them: every number from 0 to 21 but 15.
const COMPARE_OPERATORS = [
  [0, "None", "None"],
  [1, "RangeInclusive", "Between"],
  [2, "GreaterThan", "Greater than"],
  [3, "GreaterThanOrEqualTo", "At least"],
  [4, "LessThan", "Less than"],
  [5, "LessThanOrEqualTo", "At most"],
  [6, "Contains", "Contains"],
  [7, "EqualTo", "Equals"],
  [8, "NotSet", "Is not set"],
  [9, "StringStartsWith", "Starts with"],
  [10, "StringEndsWith", "Ends with"],
  [11, "StringContains", "Contains text"],
  [12, "DescendentOf", "Below"],
  [13, "AncestorOf", "Above"],
  [14, "NotLike", "Not like"],
  [16, "ChildrenOf", "Children of"],
  [17, "ContainsAnyOf", "Any of"],
  [18, "NotEmpty", "Is set"],
  [19, "NotEqualTo", "Does not equal"],
  [20, "InSpatialSelection", "In the selection"],
  [21, "NotDescendentOf", "Not below"],
];

// The action types: all thirteen, Litigation without a caption of its own.
const ACTION_TYPES = [
  [0, "Unscheduled", "Unscheduled"],
  [1, "Scheduled", "Scheduled"],
  [2, "Cyclic", "Cyclic"],
  [3, "Disposal", "Disposal"],
  [4, "LogBook", "Log book"],
  [5, "NewWorks", "New works"],
  [6, "Purchase", "Purchase"],
  [7, "Warranty", "Warranty"],
  [8, "Litigation", null],
  [9, "Planned", "Planned"],
  [10, "Project", "Project"],
  [11, "Master", "Master"],
  [9999, "Unknown", "Unknown"],
];

// The methods of the expiry date calculator; their members carry no prefix.
const EXPIRY_DATE_RECALCULATION_METHODS = [
  { value: 0, tag: "UnknownMethod", displayValue: "Unknown method" },
  { value: 1, tag: "DateCreated", displayValue: "Date created" },
  { value: 2, tag: "Condition", displayValue: "Condition" },
  { value: 3, tag: "ConditionAtInspectionDate", displayValue: "Condition at inspection date" },
];

// The units of an inspection cycle, as the server names them after a number ("every 3
// Months") and after none ("Month"); the members of CalendarDurationUnit.
const INSPECTION_CYCLE_UNITS = [
  [1, "Year", "Years"],
  [2, "Quarter", "Quarters"],
  [3, "Month", "Months"],
  [5, "Day", "Days"],
  [7, "Weekday", "Weeks"],
];
const INSPECTION_SINGULAR_CYCLE_UNITS = [
  [1, "Year", "Year"],
  [2, "Quarter", "Quarter"],
  [3, "Month", "Month"],
  [5, "Day", "Day"],
  [7, "Weekday", "Week"],
];

const COST_TYPES = [
  [0, "Other", "Other"],
  [1, "Actual", "Actual"],
  [2, "Estimated", "Estimated"],
];

// The kinds of asset value transaction, whose members the server names without a prefix.
const VALUE_TRANSACTION_TYPES = [
  "All", "OpeningBalance", "KeyParameterChange", "Purchase", "NewWorks", "Depreciation", "Disposal",
  "DisposalDepreciation", "JournalValuation", "JournalCapitalValue", "JournalDepreciation", "JournalDate",
  "RevaluationCapitalValue", "RevaluationDepreciation", "IndexationCapitalValue", "IndexationDepreciation",
  "WriteOffCapitalValue", "WriteOffDepreciation", "Impairment",
].map((tag, value) => ({ value, tag, displayValue: tag.replace(/(?<=[a-z])(?=[A-Z])/g, " ") }));

// The options and the methods of a batch revaluation.
const BATCH_REVALUATION_OPTIONS = [
  { value: 0, tag: "LimitACD", displayValue: "Limit ACD" },
  { value: 1, tag: "DepreciateByChildren", displayValue: "Depreciate by children" },
  { value: 2, tag: "DepreciateBefore", displayValue: "Depreciate before" },
  { value: 3, tag: "SetExpiryDateForConditionValuation", displayValue: "Set expiry date for condition valuation" },
];
const BATCH_REVALUATION_METHODS = [
  { value: -1, tag: "Age", displayValue: "Age" },
  { value: 0, tag: "Replacement", displayValue: "Replacement" },
  { value: 1, tag: "BatchCondition", displayValue: "Batch condition" },
  { value: 2, tag: "InspectionDate", displayValue: "Inspection date" },
];

// A user's access to the map (the user record's "Map user type").
const MAP_USER_TYPES = [
  [0, "None", "None"],
  [1, "Hidden", "Hidden"],
  [2, "Full", "Full"],
];

function members(prefix, rows) {
  return rows.map(([value, name, caption]) => ({
    value,
    tag: `${prefix}_${name}`,
    ...(caption === null ? {} : { displayValue: caption }),
  }));
}

const ENUMERATIONS = {
  EnumerationType_Permission: PERMISSION_LEVELS,
  EnumerationType_CompareOperator: members("CompareOperator", COMPARE_OPERATORS),
  EnumerationType_ActionType: members("ActionType", ACTION_TYPES),
  EnumerationType_CostType: members("CostType", COST_TYPES),
  EnumerationType_ExpiryDateRecalculationMethods: EXPIRY_DATE_RECALCULATION_METHODS,
  EnumerationType_InspectionCycleUnits: members("CalendarDurationUnit", INSPECTION_CYCLE_UNITS),
  EnumerationType_InspectionSingularCycleUnit: members("CalendarDurationUnit", INSPECTION_SINGULAR_CYCLE_UNITS),
  // The wire type of the standard inspection's unit field, named as alone.
  EnumerationType_CalendarDurationUnit: members("CalendarDurationUnit", INSPECTION_SINGULAR_CYCLE_UNITS),
  EnumerationType_ValueTransactionTypes: VALUE_TRANSACTION_TYPES,
  EnumerationType_BatchRevaluationOptionsValues: BATCH_REVALUATION_OPTIONS,
  EnumerationType_BatchRevaluationMethod: BATCH_REVALUATION_METHODS,
  EnumerationType_MapUserType: members("MapUserType", MAP_USER_TYPES),
};

// A query spans every view: asked without a context, the fields of all list contexts.
export function allViewFields() {
  return structuredClone(Object.values(VIEW_FIELDS).flat());
}

export const knowledgeBaseHandlers = {
  // The fields of `Context`; an unknown context answers none.
  "KnowledgeBaseService/ListViewFields": (query) => ({
    Context: query.Context ?? "",
    ViewFields: structuredClone(VIEW_FIELDS[query.Context] ?? []),
  }),

  // The enumerations named in `EnumerationTypeNames` that the fixture describes.
  "KnowledgeBaseService/DescribeEnumeration": (request) => ({
    Enumerations: (request.EnumerationTypeNames ?? [])
      .filter((name) => ENUMERATIONS[name])
      .map((name) => ({ enumerationType: name, values: structuredClone(ENUMERATIONS[name]) })),
  }),
};
