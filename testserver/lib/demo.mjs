// The demo organisation: settings, users, the one application and database,
// and a small coherent register held in memory. Everything here is plain
// JSON in the protobuf JSON form of the wire messages, so the handlers can
// turn it into messages with fromJson whatever descriptor the server loaded.

// The valuation figures of asset 6 and of its type 4 (valuation_demo.mjs).
import { PIPE_VALUATION, TRUNK_MAIN_VALUATION } from "./valuation_demo.mjs";
import { USER_FIELD_CODE_LISTS } from "./user_field_demo.mjs";

export const DEFAULT_SETTINGS = Object.freeze({
  // VersionNo of the registered application; the client's version gates compare against it.
  apiVersion: "4.4.3",
  // Answer of SystemService/GetAvailableFeatures (replaced whole when changed).
  availableFeatures: {
    AzureAddressSearch: true,
    Documents: true,
    Emails: true,
    DatabaseUpToDate: true,
    Offline: true,
    PreviewWorkOrder: true,
  },
  // Permission claims of the id token issued by /auth (merged key by key when changed).
  permissions: {
    is_admin: "True",
    knowledge_base_permission: "PermissionType_Edit",
    code_permission: "PermissionType_Edit",
    request_permission: "PermissionType_Edit",
    asset_valuation_permission: "PermissionType_Edit",
    resource_permission: "PermissionType_ReadOnly",
  },
  // gRPC calls need "authorization: Bearer <token from /auth>".
  requireAuth: true,
  // OAuth2 client of the token endpoint. A null secret accepts any secret of GUID form.
  clientId: "miravolt_app",
  clientSecret: null,
  accessTokenLifetime: 3600,
  refreshTokenLifetime: 86400,
  authCodeLifetime: 300,
  // Address written as ResourceServer of the application; null means this server's own address.
  apiAddress: null,
  // Server streams wait after their first message until POST /__control/release.
  holdStreams: false,
  // The map views' layers answer no objects, as if every one had been deleted on the server.
  mapObjectsRemoved: false,
  // The objects of the map views' layer 40 come in a group no layer has (9).
  mapObjectsUnknownGroup: false,
  // The list of map views starts with map views 5 ("Harbour") and 12 ("Treatment plant"),
  // drawn with the layers of 7.
  moreMapViews: false,
  // UpdateAsset answers the key of a new scripted job: true for one that runs once and then
  // completes, or a script { jobType, title, steps } (see POST /__control/jobs).
  jobOnSave: null,
  // The help desk's sign-on page follows its link to the tickets once loaded.
  helpDeskFollowsLink: false,
  // Headers and entities per chunk of the offline copy (OfflineDataService/GetDownloadedData).
  offlineChunkSize: 500,
  // The length of the generated document 9 of asset 3 that GET /download/document serves.
  largeDocumentBytes: 4 * 1024 * 1024,
  // Value of the "response-times" header on gRPC responses (API ms, SQL ms); null sends none.
  responseTimes: "12.5,3.25",
  // Body of the answer of POST /hooks/new-form-load, the demo New_Form_Load extension.
  newFormLoadHookAnswer: '{"Changes":[],"Updated":{}}',
  // The applications and databases of the select-environment answers, as
  // {applications, databases} in the services tier's JSON keys; null gives the demo tables
  // (registeredEnvironments below). An application without ResourceServer gets this
  // server's own address.
  registeredEnvironments: null,
  // The external sign-in on the second listener: "success", "failed", "nocode" or "home", and
  // the user its code is issued for (null: the first demo user).
  externalSignIn: "success",
  externalSignInUser: null,
  // ViewService/ListHierarchyNodes: a tree of at most this many nodes is answered whole (with
  // XDataIsComplete), a larger one by branch; the trees of the object types named here (as
  // "ObjectType_Asset" or "Asset") answer no nodes at all.
  wholeHierarchyLimit: 50,
  emptyHierarchies: [],
  // KnowledgeBaseService/ListViewFields answers no fields for the contexts named here.
  contextsWithoutViewFields: [],
  // "folders": the user hierarchy in the folders "Active User", "Inactive User" and "Group".
  userHierarchyLayout: "plain",
});

const ORG = { ID: "6d0c2f7e-3b8a-4c41-9a55-0f5e2d1c7a10", Name: "Harbourside Council" };

export const DEMO_USERS = Object.freeze([
  {
    ID: "a1f3c9d2-5e47-4b8a-8c61-2d9e7f0b4c11",
    Username: "demo@harbourside.test",
    password: "demo",
    FirstName: "Dana",
    LastName: "Reyes",
    DisplayName: "Dana Reyes",
    Role: 2,
    SupportUser: false,
    databaseUser: "DREYES",
    claims: {},
  },
  {
    ID: "b7e2d4a0-91c3-4f6e-a8d5-6c0f3e2b9a22",
    Username: "contractor@harbourside.test",
    password: "contractor",
    FirstName: "Sam",
    LastName: "Okafor",
    DisplayName: "Sam Okafor",
    Role: 1,
    SupportUser: false,
    databaseUser: "SOKAFOR",
    // A contractor user: fewer rights than the settings give everyone else.
    claims: {
      is_admin: "false",
      contractor_id: "2",
      code_permission: "PermissionType_ReadOnly",
      knowledge_base_permission: "PermissionType_ReadOnly",
      request_permission: "No Access",
    },
  },
]);

export function application(settings, ownAddress) {
  return {
    ID: "e4b1a7c3-2d6f-4e08-b9a1-7f3c5d2e8b33",
    ClientID: "miravolt_api_harbourside",
    ResourceServer: settings.apiAddress ?? ownAddress,
    Name: "Harbourside Assets",
    VersionNo: settings.apiVersion,
    Owner: null,
    AvailableByGrant: false,
    OrganisationID: ORG.ID,
    OrganisationName: ORG.Name,
    IsPreferredInstance: true,
  };
}

export function database() {
  return {
    ID: "c9d8e7f6-1a2b-4c3d-8e4f-5a6b7c8d9e44",
    ConnectionName: "harbourside_prod",
    OrganisationID: ORG.ID,
    OrganisationName: ORG.Name,
    IsPreferredDatabase: true,
  };
}

const COASTAL = { ID: "3f9a1c5e-7b2d-4e6f-8a0c-1d3e5f7a9b55", Name: "Coastal Water Board" };

// A port nothing listens on: the training instance's API server answers nothing.
const SILENT_ADDRESS = "http://127.0.0.1:9";

// What the select-environment answers list: the demo application and database first, then a
// non-preferred training instance (whose API server answers nothing) and database of the same
// organisation, and a second organisation with a preferred instance and a non-preferred
// database.
export function registeredEnvironments(settings, ownAddress) {
  const configured = settings.registeredEnvironments;
  if (configured) {
    return {
      applications: (configured.applications ?? []).map((a) => ({ ...a, ResourceServer: a.ResourceServer ?? ownAddress })),
      databases: configured.databases ?? [],
    };
  }
  return {
    applications: [
      application(settings, ownAddress),
      {
        ID: "5a7c9e1b-3d5f-4a6b-8c0d-2e4f6a8b0c66",
        ClientID: "miravolt_api_harbourside_training",
        ResourceServer: SILENT_ADDRESS,
        Name: "Harbourside Training",
        VersionNo: settings.apiVersion,
        Owner: null,
        AvailableByGrant: false,
        OrganisationID: ORG.ID,
        OrganisationName: ORG.Name,
        IsPreferredInstance: false,
      },
      {
        ID: "8b0d2f4a-6c8e-4b1d-9f3a-5c7e9b1d3f77",
        ClientID: "miravolt_api_coastal",
        ResourceServer: ownAddress,
        Name: "Coastal Assets",
        VersionNo: settings.apiVersion,
        Owner: "Coastal Water Board IT",
        AvailableByGrant: true,
        OrganisationID: COASTAL.ID,
        OrganisationName: COASTAL.Name,
        IsPreferredInstance: true,
      },
    ],
    databases: [
      database(),
      {
        ID: "d1e3f5a7-9b2c-4d6e-8f0a-3b5d7f9a1c88",
        ConnectionName: "harbourside_training",
        OrganisationID: ORG.ID,
        OrganisationName: ORG.Name,
        IsPreferredDatabase: false,
      },
      {
        ID: "e2f4a6b8-0c3d-4e7f-9a1b-4c6e8a0b2d99",
        ConnectionName: "coastal_prod",
        OrganisationID: COASTAL.ID,
        OrganisationName: COASTAL.Name,
        IsPreferredDatabase: false,
      },
    ],
  };
}

export function profileOf(user) {
  return {
    ID: user.ID,
    Username: user.Username,
    FirstName: user.FirstName,
    LastName: user.LastName,
    OrganisationID: ORG.ID,
    OrganisationName: ORG.Name,
    ProfilePicture: user.ProfilePicture ?? null,
    DisplayName: user.DisplayName,
    Role: user.Role,
    SupportUser: user.SupportUser,
  };
}

// The organisations of the services tier: the demo organisation, without a picture, and a
// neighbour whose picture is a data URL (a 2 × 2 blue PNG).
const ORGANISATIONS = [
  { ID: ORG.ID, Name: ORG.Name, Avatar: null },
  {
    ID: "0b7e4c2a-51d3-4f8e-a6b9-3c2d1e0f9a88",
    Name: "Bayview Water",
    Avatar:
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGNQnPYZiBggFAArXgapDhLzoAAAAABJRU5ErkJggg==",
  },
];

// The organisation of that id; the demo organisation for no id or an unknown one.
export function organisation(id) {
  return { ...(ORGANISATIONS.find((o) => o.ID === id) ?? ORGANISATIONS[0]) };
}

const T0 = "2024-03-04T09:30:00Z";

// The current inspection of asset 4 (and of its defect): 1 March 2024, at noon UTC so that
// it is that day east and west of UTC.
const CURRENT_INSPECTION = Object.freeze({
  InspectionDate: "2024-03-01T12:00:00Z",
  Inspector: "Dana Reyes",
  InspectorOrganisation: "Water Services",
  InspectionType: 1,
  InspectionNotes: "Drive-end bearing noisy",
});

// Where the demo assets stand: the places of their objects on the demo map view "Water
// network" (map_view_handlers.mjs draws them there), and the line style of each layer.
const MAP_PLACES = {
  3: { longitude: 174.7633, latitude: -36.8485, pin: true },
  4: { longitude: 174.7641, latitude: -36.8489, pin: true },
  5: { longitude: 174.765, latitude: -36.8492, pin: true },
  6: { wkt: "LINESTRING(174.7630 -36.8480,174.7702 -36.8521)" },
};
const lineStyle = (argb) => ({ StyleType: "line_style", LineStyle: { StrokeWidth: 3, StrokeColor: argb, StrokeOpacity: 1 } });
const MAP_STYLES = { 3: lineStyle("4292030255"), 4: lineStyle("4292030255"), 5: lineStyle("4279858898"), 6: lineStyle("4279858898") };

function asset(id, parent, type, businessId, description, extra = {}) {
  return {
    AssetID: id,
    ParentID: parent,
    Status: extra.status ?? "Existing",
    Record: {
      TypeID: type,
      BusinessID: businessId,
      DepartmentID: extra.department ?? 2,
      AssetDescription: description,
      LogBookID: extra.logBook ?? -1,
      ...(extra.location ? { Location: extra.location } : {}),
      ...(extra.condition ? { Condition: extra.condition } : {}),
      ...(extra.record ?? {}),
      ...(MAP_PLACES[id] ? { LocationCoordinates: { value: MAP_PLACES[id] } } : {}),
    },
    ...(MAP_STYLES[id] ? { MapStyle: MAP_STYLES[id] } : {}),
    ...(extra.attributeSet ? { AttributeID: extra.attributeSet } : {}),
    ...(extra.entity ?? {}),
    Permission: "Permission_Edit",
    ActionPermission: "Permission_Edit",
    DefectPermission: "Permission_Edit",
    AssetInspectionPermission: "Permission_Edit",
    AddingUser: "DREYES",
    AddingDate: T0,
    Editor: "DREYES",
    EditDate: T0,
  };
}

// The register. Assets form a hierarchy under the root (id 0); actions,
// defects and requests refer to assets and to each other by id.
function baseData() {
  return {
    assetTypes: [
      { AssetTypeID: 1, Name: "Site", ParentID: 0 },
      { AssetTypeID: 2, Name: "Building", ParentID: 1 },
      // Measured in metres (the code list "Unit"); a valuation item too: a new pump is "Proposed"
      // or "Existing".
      { AssetTypeID: 3, Name: "Pump", ParentID: 2, Unit: 901, ValItem: true },
      // Depreciated at 2.5 % a year by the metre ("DimValBy" 1), 10 % standard residual.
      { AssetTypeID: 4, Name: "Pipe", ParentID: 1, AttributeID: 4, ...PIPE_VALUATION },
      // A valuation item: an asset given this type may become a valuation asset.
      { AssetTypeID: 5, Name: "Valve", ParentID: 2, ValItem: true },
    ],
    organisationUnits: [
      { OrganisationUnitID: 1, Name: "Harbourside Council", ParentID: 0 },
      { OrganisationUnitID: 2, Name: "Water Services", ParentID: 1 },
      { OrganisationUnitID: 3, Name: "Facilities", ParentID: 1 },
      // Closed: listed in the hierarchy only with IncludeInactiveItems.
      { OrganisationUnitID: 4, Name: "Parks", ParentID: 1, Status: "Removed" },
    ],
    contractors: [
      // Contractor 1 has sub-contractor 3 and may be given "Servicing" work; 4 has no parent
      // and could become anyone's sub-contractor.
      { ContractorID: 1, Name: "Brightline Plumbing", OrganisationUnitID: 2, SubContractors: [3], ActionCategories: [] },
      { ContractorID: 2, Name: "Coastal Electrical", OrganisationUnitID: 3 },
      { ContractorID: 3, Name: "Harbour Drainage", OrganisationUnitID: 2, ParentID: 1 },
      { ContractorID: 4, Name: "Northside Civil", OrganisationUnitID: 3 },
    ],
    // The document folders (DocumentService/AddFolder adds to them).
    documentFolders: ["/", "/Plans/", "/Plans/Site/"],
    // The saved filters ViewService/DeleteFilter removed: their nodes leave the trees of views
    // and queries.
    deletedFilters: [],
    codeLists: [
      {
        CodeListID: 1,
        Name: "Condition",
        // The points of each condition: the overall condition of an asset is the code nearest
        // to the score of its condition attributes.
        Codes: [
          { Code: 1, Description: "Very good", Weight: 1 },
          { Code: 2, Description: "Good", Weight: 2 },
          { Code: 3, Description: "Fair", Weight: 3 },
          { Code: 4, Description: "Poor", Weight: 4 },
          { Code: 5, Description: "Very poor", Weight: 5 },
        ],
      },
      {
        CodeListID: 2,
        Name: "Priority",
        // Codes are unique across the lists: a code shown by its id alone (a condition "Fair",
        // 3) is never taken for a priority.
        Codes: [
          { Code: 21, Description: "Urgent" },
          { Code: 22, Description: "High" },
          { Code: 23, Description: "Routine" },
        ],
      },
      {
        // A weighted parameter list: shown with the chosen code's weight.
        CodeListID: 3,
        Name: "Pump Param3",
        Codes: [
          { Code: 31, Description: "Low duty", Weight: 0.5 },
          { Code: 32, Description: "High duty", Weight: 2.25 },
        ],
      },
      {
        // The first list named "Hierarchy": the asset priorities the response times of standard
        // defects are kept by, two levels deep (hierarchy_demo.mjs).
        CodeListID: 8,
        Name: "Hierarchy",
        Description: "Asset priorities",
        Codes: [
          { Code: 801, Description: "Urgent" },
          { Code: 802, Description: "Routine" },
        ],
      },
      {
        // The list of a code-list hierarchy: ViewService/ListHierarchyNodes answers its tree
        // under the root (ObjectType_Hierarchy, -4).
        CodeListID: 4,
        Name: "Hierarchy",
        Description: "Network zones",
        Codes: [
          { Code: 401, Description: "North zone" },
          { Code: 402, Description: "South zone" },
        ],
      },
      {
        // The kinds of the assets' inspections.
        CodeListID: 5,
        Name: "InspectionType",
        Codes: [{ Code: 1, Description: "Condition survey" }],
      },
      {
        // The units of measurement (of asset types, logbook readings and their titled readings).
        CodeListID: 7,
        Name: "Unit",
        Codes: [
          // Codes are unique across the lists: "m" is not the condition "Poor" (4).
          { Code: 901, Description: "m" },
          { Code: 7, Description: "h" },
          { Code: 9, Description: "kg" },
          { Code: 11, Description: "mm/s" },
        ],
      },
      ...structuredClone(USER_FIELD_CODE_LISTS),
    ],
    // The organisation's system settings (SystemService/GetSystemSettings), as key and value.
    systemSettings: [
      { Key: "Organisation.Name", Value: ORG.Name },
      { Key: "Organisation.TimeZone", Value: "Pacific/Auckland" },
      { Key: "Assets.ShowDisposed", Value: "false" },
      { Key: "Actions.PrefixReferenceID", Value: "true" },
      { Key: "Support.Email", Value: "support@harbourside.test" },
      // Settings the client knows by name.
      { Key: "MaxCode", Value: "5" },
      // New master actions are raised against the treatment plant unless the user picks another.
      { Key: "MasterActionAsset", Value: "1" },
      { Key: "QueryRows", Value: "500" },
      { Key: "HideNewRequestTask", Value: "false" },
      { Key: "MapDefaultLatLngExtent", Value: '{"1":-36.9,"2":174.7,"3":-36.8,"4":174.8}' },
      // Completed requests stay editable; requests must be assigned to an organisation unit.
      { Key: "CompletedRequestEditing", Value: "yes" },
      { Key: "RequestAssigned", Value: "1" },
      // A changed organisation unit asks for an assignment note and whether to e-mail the
      // recipient; tests switch these on.
      { Key: "DisableAssignDialog", Value: "false" },
      { Key: "AutoSend", Value: "false" },
      { Key: "tblFunctionUserField1", Value: "Catchment" },
    ],
    assets: [
      asset(1, 0, 1, "WTP-01", "Harbourside Water Treatment Plant", { location: "12 Quay Road" }),
      asset(2, 1, 2, "WTP-01-PS-N", "Pump Station North", { condition: 2 }),
      // Two standard inspections fall due on it: the annual one on 1 September 2024, the
      // quarterly survey without a date yet.
      asset(3, 2, 3, "WTP-01-PS-N-P1", "Inlet Pump 1", {
        condition: 2,
        logBook: 1,
        attributeSet: 1,
        record: {
          AssetInspectionsDueDates: {
            InspectionDueDateDetails: [
              {
                StandardInspectionID: 1,
                StandardInspectionDescription: "Annual pump inspection",
                NextInspectionDate: { value: "2024-09-01T00:00:00Z" },
                AssetID: 3,
              },
              { StandardInspectionID: 2, StandardInspectionDescription: "Quarterly vibration survey", AssetID: 3 },
            ],
          },
        },
      }),
      // Stored as "Poor"; its condition attributes (set 2) score (1·1 + 2·3) / 4 = 1.75, "Good".
      // A valuation asset too: its figures prefill a journal entry.
      asset(4, 2, 3, "WTP-01-PS-N-P2", "Inlet Pump 2", {
        condition: 4,
        attributeSet: 2,
        // The valuation asset: measured and valued, its last transaction on 5 March 2024.
        record: {
          Attribute4: 1,
          Attribute5: 2,
          ValuationAsset: true,
          Value: { value: { numerator: 12500000, signPow: 3 } },
          AccumDepreciation: { value: { numerator: 2250000, signPow: 3 } },
          AccumCapitalWorks: { value: { numerator: 1000000, signPow: 3 } },
          LastTranDate: "2024-03-05T00:00:00Z",
          Measurement: 100,
        },
        entity: { Inspection: CURRENT_INSPECTION },
      }),
      asset(5, 2, 5, "WTP-01-PS-N-V1", "Outlet Valve A", { condition: 3, status: "Proposed" }),
      asset(6, 1, 4, "WTP-01-TM-300", "Trunk Main 300mm", { condition: 3, ...TRUNK_MAIN_VALUATION }),
      asset(7, 0, 1, "DEP-01", "Depot", { department: 3, location: "4 Foundry Lane" }),
      asset(8, 7, 2, "DEP-01-WS", "Workshop", { department: 3, condition: 2 }),
    ],
    actions: [
      // The master action of actions 2 and 3.
      { ActionID: 1, AssetID: 3, MasterActionID: 0, Description: "Quarterly pump service", ContractorID: 1, Status: "Open", ActionType: "ActionType_Master", CanComplete: true },
      // Issued on a work order: locked by the server, its completion fields stay editable.
      // Its approval has been requested too: action lists show "AtRequestApproval" in its lock.
      { ActionID: 2, AssetID: 3, MasterActionID: 1, Description: "Replace mechanical seals", ContractorID: 1, Status: "Open", Lock: ["AtIssue"], IssueDate: "2026-03-02T08:00:00Z", ApprovalStatus: "AtRequestApproval", RepeatsOnCompletion: true },
      { ActionID: 3, AssetID: 3, MasterActionID: 1, Description: "Vibration check", ContractorID: 1, Status: "Completed", Lock: ["Completed"] },
      { ActionID: 4, AssetID: 5, MasterActionID: 0, Description: "Exercise valve", ContractorID: 1, Status: "Open", CanComplete: true },
      // Repeatable: two schedules from its start date, and the two copy flags.
      {
        ActionID: 5, AssetID: 8, MasterActionID: 0, Description: "Test switchboard", ContractorID: 2, Status: "Open", Repeatable: true,
        Record: {
          StartDate: { value: "2026-01-05T09:00:00Z" },
          CopyRepeatableUF: true,
          CopyRepeatableDocs: false,
          Schedules: {
            Items: [
              { ActionID: 5, ScheduleType: "ActionScheduleType_Limited", RepeatCycleUnits: "Month", Duration: 3, Cycles: 4, ActionDate: "2026-04-05T09:00:00Z", OriginalActionDate: "2026-01-05T09:00:00Z" },
              { ActionID: 5, ScheduleType: "ActionScheduleType_UnlimitedFromStart", RepeatCycleUnits: "Year", Duration: 1, Cycles: -1, ActionDate: "2027-01-05T09:00:00Z", OriginalActionDate: "2026-01-05T09:00:00Z" },
            ],
          },
        },
      },
      // A completed master action whose completion may be reversed, with its two completed sub-actions.
      { ActionID: 40, AssetID: 8, MasterActionID: 0, Description: "Annual switchboard overhaul", ContractorID: 2, Status: "Completed", Lock: ["Completed"], ActionType: "ActionType_Master", CanReverseCompletion: true, Repeatable: false },
      { ActionID: 41, AssetID: 8, MasterActionID: 40, Description: "Thermal scan", ContractorID: 2, Status: "Completed", Lock: ["Completed"], CanReverseCompletion: true, Repeatable: false },
      { ActionID: 42, AssetID: 8, MasterActionID: 40, Description: "Tighten busbar joints", ContractorID: 2, Status: "Completed", Lock: ["Completed"], CanReverseCompletion: true, Repeatable: false },
      // A disposal whose measurement after disposal equals the current one, and a log-book
      // action with its meter readings; both scheduled (outside the open actions) and completable.
      { ActionID: 43, AssetID: 8, MasterActionID: 0, Description: "Dispose of old switchgear", ContractorID: 2, Status: "Scheduled", ActionType: "ActionType_Disposal", CanComplete: true, Measurement: { numerator: 1000, signPow: 3 } },
      { ActionID: 44, AssetID: 8, MasterActionID: 0, Description: "Record generator hours", ContractorID: 2, Status: "Scheduled", ActionType: "ActionType_LogBook", CanComplete: true, LogBookID: 1 },
    ],
    defects: [
      {
        DefectID: 1,
        AssetID: 4,
        ActionID: 0,
        Description: "Bearing noise on drive end",
        Priority: 2,
        // Standard defect 1 ("Leak") at the asset priority "High" (node 3), severity "Minor".
        StdDefectID: 1,
        SysUserHierarchy1: 3,
        SeverityID: 1,
        Inspection: { ...CURRENT_INSPECTION, InspectionNotes: "Noise at the drive end" },
      },
      { DefectID: 2, AssetID: 6, ActionID: 4, Description: "Weeping flange joint", Priority: 3, Notes: "Flange bolts corroded" },
    ],
    requests: [
      { RequestID: 1, AssetID: 6, Description: "Low water pressure reported on Quay Road", DefectID: 2, Lock: ["Completed"], OrganisationUnitID: 1 },
    ],
    // The condition histories AssetService/CreateAssetConditionHistory made: the asset, the
    // inspection it kept and the date of the new one.
    conditionHistories: [],
    // The relations between actions, requests, defects and asset inspections
    // (RelationsService/RelateObjects adds and removes them): pairs of object keys.
    relations: [
      { a: { objectType: "ObjectType_Defect", int32Value: 2 }, b: { objectType: "ObjectType_Action", int32Value: 4 } },
    ],
    // Each user's favourites by user id (ProfileService/AddFavourite and RemoveFavourite).
    favourites: {},
    // The objects whose fields can be copied down (KnowledgeBaseService/GetCopyDownFieldNames):
    // asset 2 and asset type 3 have children, asset 3 none.
    copyDown: {
      "ObjectType_Asset:2": true,
      "ObjectType_Asset:3": false,
      "ObjectType_AssetType:3": true,
    },
    // The names SetCopyDownFieldNames received, in order, with the object.
    copiedDown: [],
    // The logbooks an asset's "LogBookID" can name; logbook 1 is Inlet Pump 1's.
    logBooks: [
      // Counted in hours (unit 7), with a vibration reading and the pump's own hours; Inlet
      // Pump 1 is due to be serviced (standard action 1) and has its seals replacement pending.
      {
        LogBookID: 1,
        LogDescription: "Pump hours",
        AssetObjectKey: { objectType: "ObjectType_Asset", int32Value: 3 },
        LogUnit: 7,
        LogbookReadingsRecordSet: {
          OtherReadingDescription: "Vibration",
          OtherReadingUnit: 11,
          Reading1: "Hours",
          Reading1Unit: 7,
          LogBookReadings: [
            { LogBookID: 1, LogReadingID: 1, LogDate: "2024-03-04T08:00:00Z", Reading: 1200, OtherReading: 2.5, Reading1: 310 },
            { LogBookID: 1, LogReadingID: 2, LogDate: "2024-03-11T08:00:00Z", Reading: 1268.5, OtherReading: 2.7, Reading1: 378.5 },
            { LogBookID: 1, LogReadingID: 3, LogDate: "2024-03-18T08:00:00Z", Reading: 1337, OtherReading: 3.1, Reading1: 447 },
          ],
          AssetsByLogBook: [
            {
              Asset: { ObjectName: "Inlet Pump 1", ObjectKey: { objectType: "ObjectType_Asset", int32Value: 3 } },
              NextLogStdAction: { ObjectName: "Service pump", ObjectKey: { objectType: "ObjectType_StandardAction", int32Value: 1 } },
              LogAction: { ObjectName: "Replace mechanical seals", ObjectKey: { objectType: "ObjectType_Action", int32Value: 2 } },
              NextLogMeter: 1500,
              NextLogDue: "2024-04-01T00:00:00Z",
            },
          ],
        },
      },
      { LogBookID: 2, LogDescription: "Blower run time" },
    ],
    // The documents DocumentService/AddDocument registered, with how they were sent.
    addedDocuments: [],
    // The actions' diary notes (ActionDiaryService/AddDiary adds to them).
    diaries: [
      { DiaryID: 1, ActionID: 1, Content: "Seal wear noted before the service", User: "DREYES", CreateTime: "2026-03-02T09:00:00Z" },
      // 19 characters, quoted in the delete question; 20, asked about as "this diary".
      { DiaryID: 2, ActionID: 1, Content: "Pump primed at 9 am", User: "", CreateTime: "2026-03-03T10:00:00Z" },
      { DiaryID: 3, ActionID: 1, Content: "Guard refitted today", User: "MPATEL", CreateTime: "2026-03-04T11:00:00Z" },
      // Written by the system: no creation line.
      { DiaryID: 4, ActionID: 1, Content: "Imported from the old register", User: "noone", CreateTime: "1969-12-31T23:59:00Z" },
    ],
  };
}

// Adds `count` generated assets under a few generated sites, for benchmarks.
function generateAssets(count, firstId) {
  const out = [];
  const perSite = 1000;
  let site = 0;
  for (let i = 0; i < count; i++) {
    const id = firstId + i;
    if (i % perSite === 0) {
      site = id;
      out.push(asset(id, 0, 1, `GEN-${id}`, `Generated site ${id}`));
    } else {
      const type = 2 + (i % 4);
      out.push(asset(id, site, type, `GEN-${id}`, `Generated asset ${id}`, { condition: 1 + (i % 5) }));
    }
  }
  return out;
}

export class DemoOrganisation {
  constructor({ settings = {}, generatedAssets = 0 } = {}) {
    this.startSettings = mergeSettings(structuredClone(DEFAULT_SETTINGS), settings);
    this.generatedAssets = generatedAssets;
    this.resetSettings();
    this.resetData();
  }

  resetSettings() {
    this.settings = structuredClone(this.startSettings);
  }

  resetData() {
    const data = baseData();
    if (this.generatedAssets > 0) data.assets.push(...generateAssets(this.generatedAssets, 1000));
    this.data = data;
    this.assets = new Map(data.assets.map((a) => [a.AssetID, a]));
    this.users = DEMO_USERS.map((u) => structuredClone(u));
  }

  updateSettings(patch) {
    mergeSettings(this.settings, patch);
  }

  claimsFor(user) {
    return { ...this.settings.permissions, ...user.claims };
  }

  findUser(username) {
    const name = String(username ?? "").toLowerCase();
    return this.users.find((u) => u.Username.toLowerCase() === name);
  }

  userById(id) {
    return this.users.find((u) => u.ID === id);
  }
}

// Shallow merge, except that "permissions" merges key by key.
export function mergeSettings(target, patch) {
  for (const [key, value] of Object.entries(patch ?? {})) {
    if (key === "permissions" && value && typeof value === "object") {
      target.permissions = { ...target.permissions, ...value };
      for (const [k, v] of Object.entries(target.permissions)) if (v === null) delete target.permissions[k];
    } else {
      target[key] = value;
    }
  }
  return target;
}
