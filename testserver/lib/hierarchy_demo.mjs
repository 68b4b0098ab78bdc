// The trees of the demo organisation that ViewService/ListHierarchyNodes answers beyond the
// register of demo.mjs (assets, asset types, organisation units, document folders) and the
// action categories of record_demo.mjs. Constant: the handler hands out copies.

// Locations: the places the register's assets stand at.
export const LOCATIONS = Object.freeze([
  { ID: 1, Name: "Harbourside", ParentID: 0 },
  { ID: 2, Name: "Quay Road", ParentID: 1 },
  { ID: 3, Name: "12 Quay Road", ParentID: 2 },
  { ID: 4, Name: "Foundry Lane", ParentID: 1 },
  { ID: 5, Name: "4 Foundry Lane", ParentID: 4 },
]);

// Functions: what the assets serve.
export const FUNCTIONS = Object.freeze([
  { ID: 1, Name: "Water supply", ParentID: 0 },
  { ID: 2, Name: "Treatment", ParentID: 1 },
  { ID: 3, Name: "Distribution", ParentID: 1 },
  { ID: 4, Name: "Workshops", ParentID: 0 },
]);

// Attribute sets: the four groups (-1 to -4) under the root, the sets in them.
export const ATTRIBUTE_SET_GROUPS = Object.freeze([
  { ID: -1, Name: "Asset Type Attribute Sets" },
  { ID: -2, Name: "Standard Defect Attribute Sets" },
  { ID: -3, Name: "Action Category Attribute Sets" },
  { ID: -4, Name: "Standard Inspection Attribute Sets" },
]);
export const ATTRIBUTE_SET_NODES = Object.freeze([
  { ID: 1, Name: "Pumps", ParentID: -1 },
  { ID: 3, Name: "Valves", ParentID: -1 },
  { ID: 6, Name: "Leaks", ParentID: -2 },
  { ID: 7, Name: "Servicing", ParentID: -3 },
  { ID: 5, Name: "Annual pump inspection", ParentID: -4 },
]);

// The four resource libraries, by object type and list context.
export const RESOURCE_LIBRARIES = Object.freeze({
  ObjectType_ResourceL: {
    context: "Labour",
    nodes: [
      { ID: 1, Name: "Trades", ParentID: 0 },
      { ID: 2, Name: "Fitter", ParentID: 1 },
      { ID: 3, Name: "Electrician", ParentID: 1 },
    ],
  },
  ObjectType_ResourceE: {
    context: "Equipment",
    nodes: [
      { ID: 11, Name: "Vehicles", ParentID: 0 },
      { ID: 12, Name: "Crane truck", ParentID: 11 },
    ],
  },
  ObjectType_ResourceM: {
    context: "Material",
    nodes: [
      { ID: 21, Name: "Pipe fittings", ParentID: 0 },
      { ID: 22, Name: "Mechanical seal", ParentID: 21 },
    ],
  },
  ObjectType_ResourceC: {
    context: "Contractor",
    nodes: [{ ID: 31, Name: "Brightline Plumbing", ParentID: 0 }],
  },
});

// Files in the document folders of demo.mjs (sent only with IncludeFiles).
export const DOCUMENT_FILES = Object.freeze([
  { Path: "/Plans/site-plan.pdf", Name: "site-plan.pdf" },
  { Path: "/Plans/Site/pump-station.dwg", Name: "pump-station.dwg" },
]);

// The saved views and queries: "/<context>/<folder>/<filter id>", under context folders.
export const FILTER_NODES = Object.freeze([
  { Path: "/Assets/", Name: "Assets" },
  { Path: "/Assets/Shared/", Name: "Shared" },
  { Path: "/Assets/Shared/7", Name: "Pumps" },
  { Path: "/Assets/Shared/12", Name: "Pumps in poor condition" },
  { Path: "/Assets/Shared/13", Name: "Assets without location" },
  { Path: "/Actions/", Name: "Actions" },
  { Path: "/Actions/Shared/", Name: "Shared" },
  { Path: "/Actions/Shared/21", Name: "Open actions" },
  { Path: "/MapViews/", Name: "Map Views" },
  { Path: "/MapViews/Shared/7", Name: "Water network" },
]);
export const QUERY_NODES = Object.freeze([
  { Path: "/Assets/", Name: "Assets" },
  { Path: "/Assets/jane/", Name: "jane" },
  { Path: "/Assets/jane/30", Name: "Asset costs" },
  { Path: "/Assets/jane/32", Name: "Hand-written" },
]);

// Users and groups.
export const USER_NODES = Object.freeze([
  { Path: "/users/", Name: "Users" },
  { Path: "/users/1", Name: "Dana Reyes" },
  { Path: "/users/2", Name: "Sam Okafor" },
  { Path: "/groups/", Name: "Groups" },
  { Path: "/groups/1", Name: "Field staff" },
  { Path: "/groups/2", Name: "Office" },
]);

// The code-list hierarchies, by the id of their code list (named "Hierarchy" in the lists of
// demo.mjs); the root of each is keyed by the negated id.
export const CODE_LIST_HIERARCHIES = Object.freeze({
  4: [
    { ID: 401, Name: "North zone", ParentID: -4 },
    { ID: 402, Name: "South zone", ParentID: -4 },
    { ID: 403, Name: "North reservoir", ParentID: 401 },
  ],
  // The asset priorities ("Asset Priority"), which the asset attribute "SysUserHierarchy1"
  // takes and the standard inspections' frequencies are kept by.
  6: [
    { ID: 3, Name: "High", ParentID: -6 },
    { ID: 1, Name: "Low", ParentID: -6 },
    { ID: 2, Name: "Medium", ParentID: -6 },
  ],
  // The asset priorities of the response times of standard defects (code list 8).
  8: [
    { ID: 801, Name: "Urgent", ParentID: -8 },
    { ID: 802, Name: "Routine", ParentID: -8 },
    { ID: 803, Name: "Public safety", ParentID: 801 },
  ],
});
