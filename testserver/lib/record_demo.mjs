// Demo data the record services read beyond the register of demo.mjs: action categories
// and the system code lists. Constant: handlers hand out copies.

export const ACTION_CATEGORIES = Object.freeze([
  { ActionCategoryID: 1, Name: "Maintenance", ParentID: 0 },
  { ActionCategoryID: 2, Name: "Inspection", ParentID: 1 },
  { ActionCategoryID: 3, Name: "Repair", ParentID: 1 },
]);

// Lists the server keeps for itself (GetCodeLists with System true); the client names
// form fields after their descriptions.
export const SYSTEM_CODE_LISTS = Object.freeze([
  {
    CodeListID: 90,
    Name: "Condition",
    Description: "Condition Rating",
    Codes: [
      { Code: 901, Description: "Serviceable" },
      { Code: 902, Description: "Unserviceable" },
    ],
  },
  {
    CodeListID: 91,
    Name: "Criticality",
    Description: "Asset Criticality",
    Codes: [
      { Code: 911, Description: "High" },
      { Code: 912, Description: "Low" },
    ],
  },
]);

// The generic attribute columns of each object type (KnowledgeBaseService/GetAttributeSetFieldNames).
export const ATTRIBUTE_SET_FIELD_NAMES = Object.freeze([
  { ObjectType: "ObjectType_Asset", FieldNames: ["Attribute1", "Attribute2", "Attribute3", "Attribute4", "Attribute5"] },
  { ObjectType: "ObjectType_Action", FieldNames: ["ActionAttribute1", "ActionAttribute2"] },
  { ObjectType: "ObjectType_Defect", FieldNames: ["DefectAttribute1", "DefectAttribute2"] },
  // The knowledge base's objects: their pages load the field names of their attribute sets.
  { ObjectType: "ObjectType_AssetType", FieldNames: ["Attribute1", "Attribute2"] },
  { ObjectType: "ObjectType_StandardAction", FieldNames: ["Attribute1", "Attribute2"] },
]);

// The attribute sets of the register: set 1 describes pumps, set 2 their condition.
export const ATTRIBUTE_SETS = Object.freeze([
  {
    AttributeID: 1,
    AttributeDescription: "Pumps",
    AttributeType: "ObjectType_Asset",
    Fields: [
      { FieldName: "Attribute2", Caption: "Rated flow (l/s)", Order: 1 },
      { FieldName: "Attribute1", Caption: "Condition of impeller", Order: 2, ListValue: { CodeListID: 1 } },
      { FieldName: "Attribute3", Caption: "Seal type", Order: 3 },
    ],
    ExcludedGroups: ["Valuation"],
  },
  {
    // Two condition attributes on the list "Condition", weighted 1 and 3: asset 4's condition.
    AttributeID: 2,
    AttributeDescription: "Pump condition",
    AttributeType: "ObjectType_Asset",
    ConditionType: "ConditionType_WeightedAverage",
    Fields: [
      {
        FieldName: "Attribute4",
        Caption: "Impeller condition",
        Order: 1,
        WeightedValue: { CodeListID: 1, Weight: 1, CodeListDescription: "Condition" },
      },
      {
        FieldName: "Attribute5",
        Caption: "Casing condition",
        Order: 2,
        WeightedValue: { CodeListID: 1, Weight: 3, CodeListDescription: "Condition" },
      },
    ],
  },
]);

// The attribute sets of the asset types that have their own, by type id: what the form of an
// asset switches to when it is given that type. Answered only when asked for by the type's key.
export const TYPE_ATTRIBUTE_SETS = Object.freeze({
  5: {
    AttributeID: 3,
    AttributeDescription: "Valves",
    AttributeType: "ObjectType_Asset",
    Fields: [{ FieldName: "Attribute4", Caption: "Valve size (mm)", Order: 1 }],
  },
});

// The attribute set of id 0 of assets, which the standard inspections read the asset priority
// hierarchy from: "SysUserHierarchy1" takes the code-list hierarchy 6 ("Asset Priority").
// Answered only when asked for by its id, so that the lists of all sets stay as they are.
export const DEFAULT_ASSET_ATTRIBUTE_SET = Object.freeze({
  AttributeID: 0,
  AttributeDescription: "<not set>",
  AttributeType: "ObjectType_Asset",
  Fields: [
    {
      FieldName: "SysUserHierarchy1",
      Caption: "Asset priority",
      Order: 1,
      HierarchyValue: { CodeListID: 6, CodeListDescription: "Asset Priority" },
    },
  ],
});

// The inspection lists by list context: asset 3 ("Inlet Pump 1") has two condition histories,
// one defect inspection, and asset inspection 1 under standard inspection 1; asset 6 has one
// defect inspection.
export const INSPECTION_LISTS = Object.freeze({
  AssetConditionHistoriesForAsset: {
    objectType: "ObjectType_ConditionHistory",
    rows: [
      { id: "3,1", AssetID: 3, title: "Condition survey", subtitle: "01/03/2024 · Good" },
      { id: "3,2", AssetID: 3, title: "Condition survey", subtitle: "12/09/2023 · Fair" },
    ],
  },
  DefectInspectionsForAsset: {
    objectType: "ObjectType_DefectHistory",
    rows: [
      { id: "1,1", AssetID: 3, title: "Seal leak inspected", subtitle: "04/03/2024" },
      { id: "2,1", AssetID: 6, title: "Weeping flange joint", subtitle: "11/04/2024" },
    ],
  },
  AssetInspectionsRelatedToStdInspectionOfAsset: {
    objectType: "ObjectType_AssetInspection",
    rows: [{ id: 1, AssetID: 3, StdInspectionID: 1, title: "Annual pump inspection 2023", subtitle: "01/09/2023" }],
  },
});

// The severities of standard defect 1, in the order the server answers them ("Major" first),
// each with its response for the asset priority "High" (node 3).
export const STANDARD_DEFECT_SEVERITIES = Object.freeze({
  1: [
    {
      SeverityID: 2,
      StdDefectID: 1,
      Severity: "Major",
      Ordr: 2,
      Responses: [{ SeverityID: 2, HierarchyID: 3, DurationUnit: "CalendarDurationUnit_Day", Duration: 2, Score: 80 }],
    },
    {
      SeverityID: 1,
      StdDefectID: 1,
      Severity: "Minor",
      Ordr: 1,
      Responses: [{ SeverityID: 1, HierarchyID: 3, DurationUnit: "CalendarDurationUnit_Day", Duration: 14, Score: 40 }],
    },
  ],
});

// The response date of a defect at a severity: 4 March 2024 plus 14 days for "Minor" (1) and
// 2 days for "Major" (2), 30 days for any other.
export function defectResponseDate(defectId, severityId) {
  const days = { 1: 14, 2: 2 }[severityId] ?? 30;
  return new Date(Date.UTC(2024, 2, 4 + days)).toISOString().replace(".000Z", "Z");
}

const T1 = "2024-03-04T09:30:00Z";

// One or more objects of every other type the record services open, by id, in the wire
// JSON of the Get call's answer.
export const RECORD_OBJECTS = Object.freeze({
  "StandardActionService/GetStandardAction": {
    // Its action category's user fields extend its form configuration; the diary notes tab is
    // left out of the actions made from it; its work orders print the first work-order report.
    1: {
      StdActionID: 1,
      Record: {
        StdActionDescription: "Service pump",
        ActionCategory: 1,
        FormConfiguration: { ExcludeTabs: ["Diary Notes"] },
        WOFormat: '<Report Name="Standard work order"/>',
      },
    },
    2: { StdActionID: 2, Record: { StdActionDescription: "Pump station master", ActionType: "ActionType_Master" } },
    // The pump overhaul goes to a department, whose staff are mailed about new actions.
    21: { StdActionID: 21, Record: { StdActionDescription: "Pump overhaul", Department: 2 } },
    22: { StdActionID: 22, Record: { StdActionDescription: "Pump bearing check" } },
    // A request answered with the facilities inspection goes to the unit "Facilities".
    31: { StdActionID: 31, Record: { StdActionDescription: "Facilities inspection", Department: 3 } },
  },
  "StandardDefectService/GetStandardDefect": {
    1: {
      StdDefectID: 1,
      Record: {
        StdDefectDescription: "Leak",
        DefaultSeverityID: 1,
        DefectSeverities: {
          Items: [
            // Response times by asset priority (the tree of code list 8); one counted in hours.
            {
              SeverityID: 1,
              SeverityName: "Minor",
              Ordr: 1,
              ResponseTimes: {
                Items: [{ PriorityID: 802, SeverityID: 1, RespondIn: 10, DurationUnit: "CalendarDurationUnit_Day", Score: 2 }],
              },
            },
            {
              SeverityID: 2,
              SeverityName: "Major",
              Ordr: 2,
              ResponseTimes: {
                Items: [
                  { PriorityID: 801, SeverityID: 2, RespondIn: 4, DurationUnit: "CalendarDurationUnit_Hour", Score: 8 },
                  { PriorityID: 803, SeverityID: 2, RespondIn: 1, DurationUnit: "CalendarDurationUnit_Day", Score: 9 },
                ],
              },
            },
          ],
        },
      },
    },
  },
  "StandardInspectionService/GetStandardInspection": {
    // Every 3 months; for the asset priority "High" (node 3) every 6 months.
    1: {
      StdInspectionID: 1,
      Record: {
        StdInspectionDescription: "Annual pump inspection",
        InspectionCycle: 3,
        InspectionCycleUnit: "CalendarDurationUnit_Month",
        StdInspectionFrequencyList: {
          Items: [{ HierarchyID: 3, InspectionCycle: 6, InspectionCycleUnits: "CalendarDurationUnit_Month", StdInspectionID: 1 }],
        },
      },
    },
  },
  "AssetInspectionService/GetAssetInspection": { 1: { AssetInspectionID: 1, StdInspectionID: 1, AssetID: 3 } },
  "MapViewService/GetMapView": { 1: { MapViewID: 1, Record: { Name: "Water network" } } },
  "ActionCategoryService/GetActionCategory": {
    1: {
      ActionCategoryID: 1,
      Record: {
        CategoryDescription: "Maintenance",
        AttributeSet: { AttributeID: 1, Fields: [{ FieldName: "UserText1", Caption: "Permit number" }, { FieldName: "UserBool1", Caption: "Isolation required" }] },
      },
    },
  },
  "LocationSetService/GetLocationSet": { 1: { LocationSetID: 1, Record: { Location: "12 Quay Road" } } },
  "OrganisationUnitService/GetOrganisationUnit": { 1: { OrganisationUnitID: 1, Record: { OrganisationUnit: "Harbourside Council" } } },
  "FunctionService/GetFunction": { 1: { FunctionID: 1, Record: { Function: "Water supply" } } },
  "UserHierarchyService/GetUserHierarchy": {
    "-1": { HierarchyID: -1, Record: { HierarchyDescription: "All hierarchies" } },
    1: { HierarchyID: 1, Record: { HierarchyDescription: "Zones" } },
  },
  "ResourceService/GetResource": { 1: { ResourceID: 1, Record: { ResourceDescription: "Fitter" } } },
  "DefectService/XGetDefectHistory": { "2,1": { DefectID: 2, AssetID: 6, Record: { DefectDescription: "Weeping flange joint" } } },
  "AssetService/GetAssetConditionHistory": { "3,1": { AssetID: 3, Record: { AssetDescription: "Inlet Pump 1" } } },
  "AssetService/XGetAssetConditionHistory": { "3,1": { AssetID: 3, Record: { AssetDescription: "Inlet Pump 1" } } },
});

export { ACCOUNT_USERS, ACCOUNT_GROUPS } from "./account_demo.mjs";

export const DEMO_SETTINGS_RECORD = Object.freeze({});
// The e-mail merge templates (MailMergeTextService/GetAllEmailTemplates), each a subject and an
// HTML body with merge placeholders; SaveEmailTemplate replaces one by its context.
export const EMAIL_TEMPLATES = Object.freeze({
  actions: {
    context: "Actions",
    subject: "New action {Action.ActionID}",
    text: "<p>Dear <b>team</b>,</p><p>{Action.ActionDescription} has been raised for you.</p>",
  },
  wo: {
    context: "WO",
    subject: "Work order {Action.ActionID}",
    text: "<p>Please carry out <i>{Action.ActionDescription}</i> by the due date.</p>",
  },
  requests: {
    context: "Requests",
    subject: "Request reassigned",
    text: "<p>Request {Request.RequestID} has been passed to you.</p>",
  },
});

// The organisation's work-order reports (StandardActionService/GetWorkOrders); standard action 1
// prints the first.
export const WORK_ORDER_REPORTS = Object.freeze([
  { ReportName: "Standard work order", ReportDefinition: '<Report Name="Standard work order"/>', ReportId: "wo-standard" },
  { ReportName: "Contractor work order", ReportDefinition: '<Report Name="Contractor work order"/>', ReportId: "wo-contractor" },
]);

// Documents by the asset they belong to, in the wire form of Document; GET /download/document
// serves their bytes (lib/document_downloads.mjs), so ContentLength is the length of those.
const ASSET_3 = Object.freeze({ objectType: "ObjectType_Asset", int32Value: 3 });
export const DOCUMENTS = Object.freeze({
  3: [
    {
      ObjectKey: ASSET_3,
      DocumentID: 1,
      DocumentDescription: "pump-manual.pdf",
      ContentType: "application/pdf",
      CreatedBy: "DREYES",
      CreateTime: T1,
      UploadStatus: "UploadStatus_Completed",
      ContentLength: "2048",
    },
    {
      ObjectKey: ASSET_3,
      DocumentID: 2,
      DocumentDescription: "pump-photo.png",
      ContentType: "image/png",
      CreatedBy: "DREYES",
      CreateTime: "2024-03-04T09:31:00Z",
      UploadStatus: "UploadStatus_Completed",
      ContentLength: "69",
    },
  ],
});

// The configured server extensions; HookUrl is a path on this server (the handler puts the
// server's address before it).
export const EXTENSION_CONFIGURATIONS = Object.freeze([
  {
    HookName: "Asset defaults",
    HookDescription: "Proposes the values of a new asset",
    HookUrl: "/hooks/new-form-load",
    HookType: "New_Form_Load",
    ObjectType: "ObjectType_Asset",
    ExtensionKey: { objectType: "ObjectType_ExtensionConfiguration", int32Value: 1 },
  },
  // Record tasks: one on every asset, one on the assets of type 3 and, copied down, of the
  // types below it (code values starting "PMP."); both post to the demo hook endpoint.
  {
    HookName: "Send To Register",
    HookDescription: "Sends the asset to the asset register",
    HookUrl: "/hooks/extension",
    HookType: "Record_Task",
    ObjectType: "ObjectType_Asset",
    ExtensionKey: { objectType: "ObjectType_ExtensionConfiguration", int32Value: 6 },
  },
  {
    HookName: "Notify Pump Crew",
    HookDescription: "Tells the pump crew about the asset",
    HookUrl: "/hooks/extension",
    HookType: "Record_Task",
    ObjectType: "ObjectType_Asset",
    AssetType: { objectType: "ObjectType_AssetType", int32Value: 3 },
    CopyDown: true,
    codeValue: "PMP",
    ExtensionKey: { objectType: "ObjectType_ExtensionConfiguration", int32Value: 7 },
  },
  // A look-up on an asset's business id, answered by the demo look-up hook "one-group".
  {
    HookName: "Find Owner",
    HookDescription: "Looks up the asset's owner code",
    HookUrl: "/hooks/lookup/one-group",
    HookType: "Lookup_Function",
    ObjectType: "ObjectType_Asset",
    FieldName: "BusinessID",
    ExtensionKey: { objectType: "ObjectType_ExtensionConfiguration", int32Value: 2 },
  },
  // A look-up on the description of the actions of category 1 and, copied down, of the
  // categories below it (code values starting "MNT.").
  {
    HookName: "Find Part",
    HookDescription: "Looks up a spare part",
    HookUrl: "/hooks/lookup/two-groups",
    HookType: "Lookup_Function",
    ObjectType: "ObjectType_Action",
    FieldName: "ActionDescription",
    ActionCategory: { objectType: "ObjectType_ActionCategory", int32Value: 1 },
    CopyDown: true,
    codeValue: "MNT",
    ExtensionKey: { objectType: "ObjectType_ExtensionConfiguration", int32Value: 3 },
  },
]);
