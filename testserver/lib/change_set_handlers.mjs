// Handlers of the save calls: every update method takes a change set and applies its Changes
// to the object's demo record (the assets' own records, a per-object record kept in the demo
// data for the other types); every create method answers a new id. An object marked in
// CHANGED_ELSEWHERE was saved by someone else meanwhile: its change sets are not accepted.
// Merged into the table of handlers.mjs.
import { Code, ConnectError } from "./third_party.mjs";
import { STANDARD_ACTIONS } from "./standard_action_handlers.mjs";
import { STANDARD_DEFECTS } from "./standard_items.mjs";

// The objects another user changed since the client loaded them, with that user's revision.
export const CHANGED_ELSEWHERE = Object.freeze({
  ObjectType_Asset: { 5: { Editor: "JSMITH", LastEdit: "2024-05-02T08:15:00Z" } },
  ObjectType_Request: {},
});

// New ids start here, counted per object type.
const FIRST_NEW_ID = 100;

// A change-set field name in "Changes" is the field's proto name, which is its JSON name for
// the register's capitalised names. A named field absent from "Updated" is cleared.
export function applyChanges(record, changes, updated) {
  for (const name of changes ?? []) {
    if (updated && Object.hasOwn(updated, name)) record[name] = structuredClone(updated[name]);
    else delete record[name];
  }
}

function saved(demo) {
  demo.data.savedRecords ??= {};
  return demo.data.savedRecords;
}

// The record a change set of `type` and `id` is applied to, or undefined for an unknown asset.
function recordOf(demo, type, id) {
  if (type === "ObjectType_Asset") {
    const asset = demo.assets.get(id);
    if (!asset) return undefined;
    asset.Record ??= {};
    return asset.Record;
  }
  const records = saved(demo);
  records[type] ??= {};
  records[type][id] ??= {};
  return records[type][id];
}

// The object's id: the first of `fields` the change set holds (an object key or a number).
function idOf(changeSet, fields) {
  for (const field of fields) {
    const value = changeSet?.[field];
    if (value === undefined || value === null) continue;
    if (typeof value === "object") return Number(value.int32Value ?? 0);
    return Number(value);
  }
  return 0;
}

function updateHandler(type, fields) {
  return (changeSet, { demo, user }) => {
    const id = idOf(changeSet, fields);
    const key = { objectType: type, int32Value: id };
    const elsewhere = CHANGED_ELSEWHERE[type]?.[id];
    if (elsewhere) return { ObjectKey: key, Accepted: false, Editor: elsewhere.Editor, LastEdit: elsewhere.LastEdit };
    const record = recordOf(demo, type, id);
    if (!record) throw new ConnectError(`${type} with id '${id}' not found`, Code.NotFound);
    applyChanges(record, changeSet.Changes, changeSet.Updated);
    const now = new Date().toISOString();
    const editor = user?.databaseUser ?? "";
    if (type === "ObjectType_Asset") {
      const asset = demo.assets.get(id);
      asset.Editor = editor;
      asset.EditDate = now;
    }
    return { ObjectKey: key, Accepted: true, LastEdit: now, Editor: editor, ObjectName: record.AssetDescription ?? "" };
  };
}

export function nextId(demo, type) {
  demo.data.nextIds ??= {};
  demo.data.nextIds[type] = (demo.data.nextIds[type] ?? FIRST_NEW_ID - 1) + 1;
  return demo.data.nextIds[type];
}

// A create call: the new object's id. `changeSetOf` finds the change set in the command; its
// Updated record is kept as the new object's record (a new asset becomes a demo asset).
function createHandler(type, changeSetOf = (command) => command.ChangeSet) {
  return (command, { demo }) => {
    const id = nextId(demo, type);
    const changeSet = changeSetOf(command) ?? {};
    const record = structuredClone(changeSet.Updated ?? {});
    if (type === "ObjectType_Asset") {
      const parent = command.ParentAssetObjectKey?.int32Value ?? command.ParentID ?? 0;
      record.AssetDescription ??= command.AssetDescription ?? "";
      // The new-asset form names the type and, for a valuation type, whether it is proposed.
      if (command.TypeID) record.TypeID ??= Number(command.TypeID);
      const status = command.Proposed ? "Proposed" : "Existing";
      // Its maker may edit it and what hangs under it, as the register's own assets.
      const permissions = Object.fromEntries(
        ["Permission", "ActionPermission", "DefectPermission", "AssetInspectionPermission"].map((name) => [name, "Permission_Edit"]),
      );
      demo.assets.set(id, { AssetID: id, ParentID: Number(parent), Status: status, Record: record, ...permissions });
    } else {
      saved(demo)[type] ??= {};
      saved(demo)[type][id] = record;
    }
    // A new action opens at once: it joins the register's actions, named after its standard
    // action when it has one.
    if (type === "ObjectType_Action") {
      const standard = STANDARD_ACTIONS.find((a) => a.StandardActionID === Number(command.StdActionID ?? 0));
      const asset = command.AssetObjectKey?.int32Value ?? command.AssetID ?? 0;
      demo.data.actions.push({
        ActionID: id,
        AssetID: Number(asset),
        Description: record.ActionDescription ?? standard?.Description ?? command.ActionDescription ?? "",
        Status: "Open",
        ActionType: command.ActionType ?? "ActionType_Unscheduled",
        // As the server answers an open action of this user's: it may be completed, and once
        // completed (it does not repeat) reversed.
        CanComplete: true,
        CanReverseCompletion: false,
        Repeatable: false,
        ...(command.StdActionID ? { StdActionID: Number(command.StdActionID) } : {}),
      });
    }
    // A new request joins the register's requests, as the server then answers it (its record,
    // its header): its record is the one the request's change sets update.
    if (type === "ObjectType_Request") {
      demo.data.requests.push({
        RequestID: id,
        Description: record.RequestDetail ?? "",
        ...(record.OrganisationUnitID ? { OrganisationUnitID: Number(record.OrganisationUnitID) } : {}),
        Record: saved(demo)[type][id],
      });
    }
    // A new defect of an asset or of an inspection joins the register's defects, named after
    // its standard defect when it has one.
    if (type === "ObjectType_Defect") {
      const standard = STANDARD_DEFECTS.find((d) => d.StdDefectID === Number(command.StdDefectID ?? 0));
      const inspection = command.AssetInspectionObjectKey?.int32Value ?? command.AssetInspectionID ?? 0;
      const asset = command.AssetObjectKey?.int32Value ?? command.AssetID ?? 0;
      demo.data.defects.push({
        DefectID: id,
        AssetID: Number(asset),
        Description: record.DefectDescription ?? standard?.Description ?? "",
        ...(standard ? { StdDefectID: standard.StdDefectID } : {}),
        ...(inspection ? { InspectionID: Number(inspection) } : {}),
      });
    }
    return id;
  };
}

const update = updateHandler;
const create = createHandler;

export const changeSetHandlers = {
  "AssetService/UpdateAsset": update("ObjectType_Asset", ["AssetObjectKey", "AssetID"]),
  "AssetService/CreateAsset": create("ObjectType_Asset"),
  "AssetService/CreateDefectForAsset": create("ObjectType_Defect"),
  "AssetService/CreateActionForAsset": create("ObjectType_Action"),
  // The creation calls of servers before 4.0.2, with the same commands.
  "AssetService/CreateAction": create("ObjectType_Action"),
  "AssetService/CreateDefect": create("ObjectType_Defect"),
  "DefectService/CreateAction": create("ObjectType_Action"),
  "ActionService/UpdateAction": update("ObjectType_Action", ["ActionObjectKey", "ActionID"]),
  "ActionService/CreateSucceedingAction": create("ObjectType_Action"),
  "DefectService/UpdateDefect": update("ObjectType_Defect", ["DefectObjectKey", "DefectID"]),
  "DefectService/CreateActionForDefect": create("ObjectType_Action"),
  "RequestService/UpdateRequest": update("ObjectType_Request", ["RequestObjectKey", "RequestID"]),
  "RequestService/CreateRequest": create("ObjectType_Request"),
  "RequestService/CreateRequestAction": create("ObjectType_Action"),
  "AssetInspectionService/UpdateAssetInspection": update("ObjectType_AssetInspection", [
    "AssetInspectionObjectKey",
    "AssetInspectionID",
  ]),
  "AssetInspectionService/CreateAssetInspection": create("ObjectType_AssetInspection"),
  "AssetInspectionService/CreateDefectForAssetInspection": create("ObjectType_Defect"),
  "StandardInspectionService/UpdateStandardInspection": update("ObjectType_StandardInspection", ["StdInspectionID"]),
  "StandardDefectService/UpdateStandardDefect": update("ObjectType_StandardDefect", ["StdDefectID"]),
  "StandardActionService/UpdateStandardAction": update("ObjectType_StandardAction", ["StdActionID"]),
  "AssetTypeService/UpdateAssetType": update("ObjectType_AssetType", ["TypeID"]),
  "KnowledgeBaseService/UpdateAttributeSet": update("ObjectType_AttributeSet", ["AttributeObjectKey", "AttributeId"]),
  "SystemService/UpdateSettings": update("ObjectType_Settings", ["SettingObjectKey"]),
  "ActionCategoryService/UpdateActionCategory": update("ObjectType_ActionCategory", ["CategoryObjectKey"]),
  "ActionCategoryService/CreateActionCategory": create("ObjectType_ActionCategory", (c) => ({ Updated: c.ActionCategoryRecord })),
  "ExtensionService/SaveExtensionConfigurations": (changeSet, { demo }) => {
    applyChanges(recordOf(demo, "ObjectType_ExtensionConfiguration", 0), changeSet.Changes, changeSet.Updated);
    return {};
  },
  "AccountService/UpdateGroup": update("ObjectType_Group", ["GroupObjectKey"]),
  "AccountService/UpdateUser": update("ObjectType_User", ["UserObjectKey"]),
  "ResourceService/UpdateResourceType": update("ObjectType_ResourceL", ["ResourceTypeKey"]),
  "FunctionService/UpdateFunction": update("ObjectType_Function", ["FunctionID"]),
  "FunctionService/CreateFunction": create("ObjectType_Function"),
  "OrganisationUnitService/UpdateOrganisationUnit": update("ObjectType_OrganisationUnit", ["OrganisationUnitID"]),
  "OrganisationUnitService/CreateOrganisationUnit": create("ObjectType_OrganisationUnit"),
  "UserHierarchyService/UpdateUserHierarchy": update("ObjectType_Hierarchy", ["UserHierarchyID"]),
  "UserHierarchyService/CreateUserHierarchy": create("ObjectType_Hierarchy"),
  "LocationSetService/UpdateLocationSet": update("ObjectType_Location", ["LocationID"]),
  "LocationSetService/CreateLocationSet": create("ObjectType_Location"),
  "ContractorService/UpdateContractor": update("ObjectType_Contractor", ["ContractorID"]),
  "ContractorService/CreateContractor": create("ObjectType_Contractor"),
  "MapViewService/UpdateMapView": update("ObjectType_MapView", ["MapViewID"]),
  "MapViewService/CreateMapView": create("ObjectType_MapView", (changeSet) => changeSet),
  // Log book 1 has one action due after every save. A new logbook (a key without id) gets a
  // new id and becomes its asset's "LogBookID".
  "LogBookService/UpdateLogBookRecord": (changeSet, context) => {
    if (idOf(changeSet, ["LogBookObjectKey"]) === 0) {
      const { demo } = context;
      const assetId = changeSet.Updated?.AssetObjectKey?.int32Value ?? 0;
      const asset = demo.assets.get(assetId);
      if (!asset) throw new ConnectError(`ObjectType_Asset with id '${assetId}' not found`, Code.NotFound);
      const id = nextId(demo, "ObjectType_LogBook");
      const description = changeSet.Updated?.LogDescription ?? "";
      demo.data.logBooks.push({ LogBookID: id, LogDescription: description });
      asset.Record.LogBookID = id;
      const key = { objectType: "ObjectType_LogBook", int32Value: id };
      return { ChangeSetResult: { ObjectKey: key, Accepted: true, ObjectName: description }, PendingActionCount: 0 };
    }
    return {
      ChangeSetResult: update("ObjectType_LogBook", ["LogBookObjectKey"])(changeSet, context),
      PendingActionCount: idOf(changeSet, ["LogBookObjectKey"]) === 1 ? 1 : 0,
    };
  },
  // A logbook by id, new ones too (0: the root of all logbooks).
  "LogBookService/LoadLogBook": (id, { demo }) => {
    const n = Number(id ?? 0);
    if (n === 0) return { LogDescription: "All log books" };
    const listed = demo.data.logBooks.find((l) => l.LogBookID === n);
    if (!listed) throw new ConnectError(`LogBook with id '${n}' not found`, Code.NotFound);
    // What UpdateLogBookRecord saved reads back.
    const logBook = { ...listed, ...(saved(demo)["ObjectType_LogBook"]?.[n] ?? {}) };
    return {
      LogBookObjectKey: { objectType: "ObjectType_LogBook", int32Value: n },
      LogDescription: logBook.LogDescription,
      ...(logBook.AssetObjectKey ? { AssetObjectKey: structuredClone(logBook.AssetObjectKey) } : {}),
      ...(logBook.LogUnit !== undefined ? { LogUnit: logBook.LogUnit } : {}),
      ...(logBook.LogbookReadingsRecordSet ? { LogbookReadingsRecordSet: structuredClone(logBook.LogbookReadingsRecordSet) } : {}),
    };
  },
  // The standard actions a logbook's assets may take as their next logbook action.
  "LogBookService/LoadStdActionsRelatedToLogBook": (id) => {
    const n = Number(id ?? 0);
    if (n !== 1) return { StdActions: [] };
    return { StdActions: [{ ObjectName: "Service pump", ObjectKey: { objectType: "ObjectType_StandardAction", int32Value: 1 } }] };
  },
  // Sets or clears the asset's "LogBookID" (-1 without a logbook).
  "LogBookService/AssignLogBook": (command, { demo }) => {
    const assetId = command.AssetObjectKey?.int32Value ?? 0;
    const asset = demo.assets.get(assetId);
    if (!asset) throw new ConnectError(`ObjectType_Asset with id '${assetId}' not found`, Code.NotFound);
    const id = command.LogBookObjectKey?.int32Value ?? 0;
    if (!demo.data.logBooks.some((l) => l.LogBookID === id)) throw new ConnectError(`LogBook with id '${id}' not found`, Code.NotFound);
    asset.Record.LogBookID = id;
    return {};
  },
  "LogBookService/ClearLogBook": (command, { demo }) => {
    const assetId = command.AssetObjectKey?.int32Value ?? 0;
    const asset = demo.assets.get(assetId);
    if (!asset) throw new ConnectError(`ObjectType_Asset with id '${assetId}' not found`, Code.NotFound);
    asset.Record.LogBookID = -1;
    return {};
  },
  "LogBookService/CreateLogBookAction": (_command, { demo }) => {
    const id = nextId(demo, "ObjectType_Action");
    return { ObjectKey: { objectType: "ObjectType_Action", int32Value: id }, Accepted: true, ObjectName: "Log book action" };
  },
};
