// Handlers of the deletions: the deleted demo objects leave their lists (and so the lists and
// Get answers that read them); an id the demo does not hold answers NOT_FOUND. Objects of the
// constant demo tables are marked in demo.data.deletedKeys ("ObjectType_X:id") instead: the
// hierarchy lists, the headers and the Get answers of guardDeletedGets leave them out.
import { Code, ConnectError } from "./third_party.mjs";
import { ACCOUNT_GROUPS, ACCOUNT_USERS, ACTION_CATEGORIES, ATTRIBUTE_SETS, RECORD_OBJECTS } from "./record_demo.mjs";
import { ATTRIBUTE_SET_NODES, CODE_LIST_HIERARCHIES, FUNCTIONS, LOCATIONS, RESOURCE_LIBRARIES, USER_NODES } from "./hierarchy_demo.mjs";
import { STANDARD_DEFECTS, STANDARD_INSPECTIONS } from "./standard_items.mjs";
import { STANDARD_ACTIONS } from "./standard_action_handlers.mjs";

// Takes the objects of `list` whose `idField` is one of `ids` out of it.
function removeFrom(demo, list, idField, ids, what) {
  const rows = demo.data[list];
  for (const id of ids) {
    const at = rows.findIndex((row) => row[idField] === id);
    if (at < 0) throw new ConnectError(`${what} with id '${id}' not found`, Code.NotFound);
    rows.splice(at, 1);
  }
  return {};
}

// Whether the key of `type` and `id` was deleted.
export function isDeleted(demo, type, id) {
  return (demo.data.deletedKeys ?? []).includes(`${type}:${id}`);
}

// The ids of the constant tables (and what the creations added), by object type.
function knownIds(demo, type) {
  const created = Object.keys(demo.data.createdObjects?.[type] ?? {}).map(Number);
  const ids = {
    ObjectType_AssetInspection: Object.keys(RECORD_OBJECTS["AssetInspectionService/GetAssetInspection"]).map(Number),
    ObjectType_MapView: [1, 7, 8],
    ObjectType_StandardInspection: STANDARD_INSPECTIONS.map((i) => i.StdInspectionID),
    ObjectType_StandardDefect: STANDARD_DEFECTS.map((d) => d.StdDefectID),
    ObjectType_StandardAction: STANDARD_ACTIONS.map((a) => a.StandardActionID),
    ObjectType_Function: FUNCTIONS.map((f) => f.ID),
    ObjectType_Location: LOCATIONS.map((l) => l.ID),
    // A whole hierarchy by its negated code list id, or one of its nodes.
    ObjectType_Hierarchy: Object.entries(CODE_LIST_HIERARCHIES).flatMap(([list, nodes]) => [-Number(list), ...nodes.map((n) => n.ID)]),
    ObjectType_AttributeSet: [...ATTRIBUTE_SETS.map((a) => a.AttributeID), ...ATTRIBUTE_SET_NODES.map((n) => n.ID)],
    ObjectType_ActionCategory: ACTION_CATEGORIES.map((c) => c.ActionCategoryID),
    ObjectType_User: [...ACCOUNT_USERS.map((u) => u.UserObjectKey.int32Value), ...USER_NODES.filter((n) => n.Path.startsWith("/users/") && n.Path !== "/users/").map((n) => Number(n.Path.slice(7)))],
    ObjectType_Group: [...ACCOUNT_GROUPS.map((g) => g.GroupObjectKey.int32Value), ...USER_NODES.filter((n) => n.Path.startsWith("/groups/") && n.Path !== "/groups/").map((n) => Number(n.Path.slice(8)))],
  }[type] ?? (RESOURCE_LIBRARIES[type]?.nodes ?? []).map((n) => n.ID);
  return [...ids, ...created];
}

// Marks the object deleted; NOT_FOUND for an id the demo does not hold or one deleted already.
function markDeleted(demo, type, id, what) {
  if (!knownIds(demo, type).includes(id) || isDeleted(demo, type, id))
    throw new ConnectError(`${what} with id '${id}' not found`, Code.NotFound);
  (demo.data.deletedKeys ??= []).push(`${type}:${id}`);
  return {};
}

// The Get methods that answer NOT_FOUND for a deleted object, with its type.
const DELETED_GETS = {
  "AssetInspectionService/GetAssetInspection": "ObjectType_AssetInspection",
  "MapViewService/GetMapView": "ObjectType_MapView",
  "StandardInspectionService/GetStandardInspection": "ObjectType_StandardInspection",
  "StandardDefectService/GetStandardDefect": "ObjectType_StandardDefect",
  "StandardActionService/GetStandardAction": "ObjectType_StandardAction",
  "FunctionService/GetFunction": "ObjectType_Function",
  "LocationSetService/GetLocationSet": "ObjectType_Location",
  "UserHierarchyService/GetUserHierarchy": "ObjectType_Hierarchy",
  "KnowledgeBaseService/GetAttributeSetById": "ObjectType_AttributeSet",
  "ActionCategoryService/GetActionCategory": "ObjectType_ActionCategory",
  "ResourceService/GetResource": "ObjectType_ResourceL",
  "AssetTypeService/GetAssetType": "ObjectType_AssetType",
};

// The id a Get request names: an Int32Value (the number itself in JSON) or a message's first
// id field.
function requestedId(request) {
  if (typeof request === "number" || typeof request === "string") return Number(request);
  if (request && typeof request === "object") {
    if (request.value !== undefined) return Number(request.value);
    const field = Object.keys(request).find((k) => /ID$|Id$/.test(k));
    if (field) return Number(request[field]);
  }
  return 0;
}

// Wraps the Get handlers of DELETED_GETS in `handlers` so that a deleted object answers
// NOT_FOUND.
export function guardDeletedGets(handlers) {
  for (const [path, type] of Object.entries(DELETED_GETS)) {
    const get = handlers[path];
    if (!get) continue;
    handlers[path] = (request, context) => {
      const id = requestedId(request);
      if (isDeleted(context.demo, type, id)) throw new ConnectError(`${type} with id '${id}' not found`, Code.NotFound);
      return get(request, context);
    };
  }
  return handlers;
}

const idsOf = (keys, single) => ((keys ?? []).length > 0 ? keys.map((k) => k.int32Value ?? 0) : [single ?? 0]);

export const deleteHandlers = {
  // The assets of AssetObjectKeys, else the asset of AssetID; an asset with children is refused.
  "AssetService/DeleteAsset": (command, { demo }) => {
    const ids = idsOf(command.AssetObjectKeys, command.AssetID);
    for (const id of ids)
      if (demo.data.assets.some((a) => a.ParentID === id && !ids.includes(a.AssetID)))
        throw new ConnectError(`asset ${id} has child assets`, Code.FailedPrecondition);
    removeFrom(demo, "assets", "AssetID", ids, "Asset");
    for (const id of ids) demo.assets.delete(id);
    return {};
  },
  "ActionService/DeleteAction": (command, { demo }) => removeFrom(demo, "actions", "ActionID", [command.ActionID ?? 0], "Action"),
  "ActionService/DeleteActions": (command, { demo }) =>
    removeFrom(demo, "actions", "ActionID", idsOf(command.ActionObjectKeys, undefined).filter((id) => id > 0), "Action"),
  "DefectService/DeleteDefect": (command, { demo }) => removeFrom(demo, "defects", "DefectID", [command.DefectID ?? 0], "Defect"),
  "RequestService/DeleteRequest": (command, { demo }) =>
    removeFrom(demo, "requests", "RequestID", idsOf(command.RequestObjectKeys, command.RequestID), "Request"),
  "OrganisationUnitService/DeleteOrganisationUnit": (command, { demo }) =>
    removeFrom(demo, "organisationUnits", "OrganisationUnitID", [command.OrganisationUnitID ?? 0], "OrganisationUnit"),
  "ContractorService/DeleteContractor": (command, { demo }) =>
    removeFrom(demo, "contractors", "ContractorID", [command.ContractorID ?? 0], "Contractor"),
  "AssetInspectionService/DeleteAssetInspection": (command, { demo }) =>
    markDeleted(demo, "ObjectType_AssetInspection", command.AssetInspectionID ?? 0, "AssetInspection"),
  // A saved map view also leaves the view manager's tree.
  "MapViewService/DeleteMapView": (command, { demo }) => {
    const id = command.MapViewID ?? 0;
    markDeleted(demo, "ObjectType_MapView", id, "MapView");
    demo.data.deletedFilters.push(id);
    return {};
  },
  "StandardInspectionService/DeleteStandardInspection": (command, { demo }) =>
    markDeleted(demo, "ObjectType_StandardInspection", command.StdInspectionID ?? 0, "StandardInspection"),
  "StandardDefectService/DeleteStandardDefect": (command, { demo }) =>
    markDeleted(demo, "ObjectType_StandardDefect", command.StdDefectID ?? 0, "StandardDefect"),
  "StandardActionService/DeleteStandardAction": (command, { demo }) =>
    markDeleted(demo, "ObjectType_StandardAction", command.StdActionID ?? 0, "StandardAction"),
  "FunctionService/DeleteFunction": (command, { demo }) => markDeleted(demo, "ObjectType_Function", command.FunctionID ?? 0, "Function"),
  "LocationSetService/DeleteLocationSet": (command, { demo }) => markDeleted(demo, "ObjectType_Location", command.LocationID ?? 0, "Location"),
  "UserHierarchyService/DeleteUserHierarchy": (command, { demo }) =>
    markDeleted(demo, "ObjectType_Hierarchy", command.UserHierarchyID ?? 0, "UserHierarchy"),
  // An asset type goes with the types below it, as the client's confirmation warns.
  "AssetTypeService/DeleteAssetType": (command, { demo }) => {
    const id = command.AssetTypeKey?.int32Value ?? 0;
    const gone = [id];
    for (let i = 0; i < gone.length; i++)
      gone.push(...demo.data.assetTypes.filter((t) => t.ParentID === gone[i]).map((t) => t.AssetTypeID));
    removeFrom(demo, "assetTypes", "AssetTypeID", [id], "AssetType");
    demo.data.assetTypes = demo.data.assetTypes.filter((t) => !gone.includes(t.AssetTypeID));
    return {};
  },
  "KnowledgeBaseService/DeleteAttributeSet": (command, { demo }) =>
    markDeleted(demo, "ObjectType_AttributeSet", command.AttributeId ?? 0, "AttributeSet"),
  "ActionCategoryService/DeleteActionCategory": (command, { demo }) =>
    markDeleted(demo, "ObjectType_ActionCategory", command.CategoryObjectKey?.int32Value ?? 0, "ActionCategory"),
  "ResourceService/DeleteResourceType": (command, { demo }) => {
    const key = command.ResourceObjectKey ?? {};
    return markDeleted(demo, key.objectType ?? "ObjectType_None", key.int32Value ?? 0, "Resource");
  },
  "KnowledgeBaseService/DeleteCodeList": (command, { demo }) => removeFrom(demo, "codeLists", "CodeListID", [command.CodeListID ?? 0], "CodeList"),
  "AccountService/DeleteAccount": (command, { demo }) => {
    const key = command.AccountObjectKey ?? {};
    return markDeleted(demo, key.objectType ?? "ObjectType_None", key.int32Value ?? 0, "Account");
  },
};
