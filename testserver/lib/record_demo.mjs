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
]);

// The attribute sets of the register: set 1 describes pumps.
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
]);
