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
