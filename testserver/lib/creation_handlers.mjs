// Handlers of the creation calls of asset types, standard items, attribute sets, resource
// types and condition inspections. Each answers the new object's id (a condition inspection its
// key) and keeps the object in the demo data, so that the Get handlers read it back. A parent
// that does not exist is refused. Merged into the table of handlers.mjs after the record
// handlers, whose Get handlers of these types it extends.
import { Code, ConnectError } from "./third_party.mjs";
import { nextId } from "./change_set_handlers.mjs";
import { recordHandlers } from "./record_handlers.mjs";

function notFound(what, id) {
  return new ConnectError(`${what} with id '${id}' not found`, Code.NotFound);
}

// The objects made here, by object type and id.
function created(demo, type) {
  demo.data.createdObjects ??= {};
  demo.data.createdObjects[type] ??= {};
  return demo.data.createdObjects[type];
}

function assetTypeOf(demo, id) {
  const type = demo.data.assetTypes.find((t) => t.AssetTypeID === Number(id ?? 0));
  if (!type) throw notFound("asset type", id ?? 0);
  return type;
}

// A standard item of an asset type: its entity keeps the type and the description.
function standardItem(type, idField, descriptionField) {
  return (command, { demo }) => {
    const assetType = assetTypeOf(demo, command.TypeID);
    const id = nextId(demo, type);
    created(demo, type)[id] = {
      [idField]: id,
      TypeID: assetType.AssetTypeID,
      Record: { [descriptionField]: command[descriptionField] ?? "" },
    };
    return id;
  };
}

// A Get handler that reads the created objects of `type` before the demo's own.
function readCreated(type, method) {
  const base = recordHandlers[method];
  return (id, context) => {
    const object = created(context.demo, type)[String(Number(id ?? 0))];
    if (object) return structuredClone(object);
    return base(id, context);
  };
}

const RESOURCE_TYPES = ["ObjectType_ResourceC", "ObjectType_ResourceM", "ObjectType_ResourceE", "ObjectType_ResourceL"];

export const creationHandlers = {
  // A child type of ParentAssetTypeObjectKey (the root is id 0), read back by GetAssetType.
  "AssetTypeService/CreateAssetType": (command, { demo }) => {
    const parent = Number(command.ParentAssetTypeObjectKey?.int32Value ?? 0);
    if (parent !== 0) assetTypeOf(demo, parent);
    const id = nextId(demo, "ObjectType_AssetType");
    demo.data.assetTypes.push({ AssetTypeID: id, Name: command.AssetTypeDescription ?? "", ParentID: parent });
    return id;
  },
  "AssetTypeService/CreateStandardAction": standardItem("ObjectType_StandardAction", "StdActionID", "StdActionDescription"),
  "AssetTypeService/CreateStandardDefect": standardItem("ObjectType_StandardDefect", "StdDefectID", "StdDefectDescription"),
  "AssetTypeService/CreateStandardInspection": standardItem(
    "ObjectType_StandardInspection",
    "StdInspectionID",
    "StdInspectionDescription",
  ),
  "StandardActionService/GetStandardAction": readCreated("ObjectType_StandardAction", "StandardActionService/GetStandardAction"),
  "StandardDefectService/GetStandardDefect": readCreated("ObjectType_StandardDefect", "StandardDefectService/GetStandardDefect"),
  "StandardInspectionService/GetStandardInspection": readCreated(
    "ObjectType_StandardInspection",
    "StandardInspectionService/GetStandardInspection",
  ),

  // A set of the given kind, read back by GetAttributeSetById.
  "KnowledgeBaseService/CreateAttributeSet": (set, { demo }) => {
    const id = nextId(demo, "ObjectType_AttributeSet");
    created(demo, "ObjectType_AttributeSet")[id] = { ...structuredClone(set), AttributeID: id };
    return id;
  },
  "KnowledgeBaseService/GetAttributeSetById": (query, context) => {
    const id = Number(query.AttributeSetKey?.int32Value ?? 0);
    const set = created(context.demo, "ObjectType_AttributeSet")[id];
    if (set) return { AttributeSet: structuredClone(set) };
    return recordHandlers["KnowledgeBaseService/GetAttributeSetById"](query, context);
  },

  // A resource type under ParentResourceObjectKey, of that key's type; ids count per type.
  "ResourceService/NewResourceType": (command, { demo }) => {
    const parent = command.ParentResourceObjectKey ?? {};
    if (!RESOURCE_TYPES.includes(parent.objectType)) {
      throw new ConnectError(`no resource type ${parent.objectType ?? ""}`, Code.InvalidArgument);
    }
    const id = nextId(demo, parent.objectType);
    created(demo, parent.objectType)[id] = { ResourceID: id, ParentID: Number(parent.int32Value ?? 0), Name: command.ResourceName ?? "" };
    return id;
  },

  // A condition inspection of an asset of the register (AssetObjectKey, or AssetID before 4.3.0):
  // the key of the new condition history.
  "AssetService/NewConditionInspection": (command, { demo }) => {
    const assetId = Number(command.AssetObjectKey?.int32Value ?? command.AssetID ?? 0);
    if (!demo.assets.get(assetId)) throw notFound("asset", assetId);
    const id = nextId(demo, "ObjectType_ConditionHistory");
    created(demo, "ObjectType_ConditionHistory")[id] = { AssetID: assetId, Inspection: structuredClone(command.Inspection ?? {}) };
    return { objectType: "ObjectType_ConditionHistory", int32Value: id };
  },
};
