// Handlers of the copies and moves of the register's objects and of the order of the code-list
// hierarchies' nodes. The trees a move or a copy changes are kept in the demo's data (the
// constant trees of hierarchy_demo.mjs, record_demo.mjs and standard_items.mjs are copied there
// at their first change), so that ViewService/ListHierarchyNodes shows the change. A node moved
// under itself or one of its descendants, or an id the demo does not hold, is refused.
import { Code, ConnectError } from "./third_party.mjs";
import { nextId } from "./change_set_handlers.mjs";
import { ACTION_CATEGORIES, ATTRIBUTE_SETS } from "./record_demo.mjs";
import { CODE_LIST_HIERARCHIES, FUNCTIONS, LOCATIONS, RESOURCE_LIBRARIES } from "./hierarchy_demo.mjs";
import { STANDARD_DEFECTS, STANDARD_INSPECTIONS } from "./standard_items.mjs";

const key = (objectType, id) => ({ objectType, int32Value: id });
const idOf = (k) => Number(k?.int32Value ?? 0);
const idsOf = (keys, single) => ((keys ?? []).length > 0 ? keys.map(idOf) : [Number(single ?? 0)]);

function notFound(what, id) {
  return new ConnectError(`${what} with id '${id}' not found`, Code.NotFound);
}

// The demo's own copy of a constant list, made at its first change.
function owned(demo, name, rows) {
  demo.data[name] ??= structuredClone(rows);
  return demo.data[name];
}

// The id-keyed trees: their rows in the demo's data and the name of their id field.
const TREES = {
  ObjectType_AssetType: (demo) => ({ rows: demo.data.assetTypes, id: "AssetTypeID", what: "AssetType" }),
  ObjectType_OrganisationUnit: (demo) => ({ rows: demo.data.organisationUnits, id: "OrganisationUnitID", what: "OrganisationUnit" }),
  ObjectType_Location: (demo) => ({ rows: owned(demo, "locations", LOCATIONS), id: "ID", what: "Location" }),
  ObjectType_Function: (demo) => ({ rows: owned(demo, "functions", FUNCTIONS), id: "ID", what: "Function" }),
  ObjectType_ActionCategory: (demo) => ({ rows: owned(demo, "actionCategories", ACTION_CATEGORIES), id: "ActionCategoryID", what: "ActionCategory" }),
};
for (const type of Object.keys(RESOURCE_LIBRARIES)) {
  TREES[type] = (demo) => {
    demo.data.resources ??= {};
    demo.data.resources[type] ??= structuredClone(RESOURCE_LIBRARIES[type].nodes);
    return { rows: demo.data.resources[type], id: "ID", what: "Resource" };
  };
}

function nodeOf(tree, id) {
  const node = tree.rows.find((row) => row[tree.id] === id);
  if (!node) throw notFound(tree.what, id);
  return node;
}

// The parent must be the root (0) or a node of the tree that is neither the node nor below it.
function checkParent(tree, id, parent) {
  if (parent === 0) return;
  for (let at = nodeOf(tree, parent); at; at = tree.rows.find((row) => row[tree.id] === at.ParentID)) {
    if (at[tree.id] === id) throw new ConnectError(`${tree.what} ${id} cannot go under itself`, Code.FailedPrecondition);
    if (at.ParentID === 0) return;
  }
}

function moveNode(demo, type, id, parent) {
  const tree = TREES[type](demo);
  const node = nodeOf(tree, id);
  checkParent(tree, id, parent);
  node.ParentID = parent;
  return {};
}

// A copy of the node alone under `parent`, named like it; its new id.
function copyNode(demo, type, id, parent) {
  const tree = TREES[type](demo);
  const node = nodeOf(tree, id);
  if (parent !== 0) nodeOf(tree, parent);
  const copyId = nextId(demo, type);
  tree.rows.push({ ...structuredClone(node), [tree.id]: copyId, ParentID: parent });
  return copyId;
}

function assetOf(demo, id) {
  const asset = demo.assets.get(id);
  if (!asset) throw notFound("Asset", id);
  return asset;
}

function assetTypeOf(demo, id) {
  return nodeOf(TREES.ObjectType_AssetType(demo), id);
}

// The standard inspections or defects, the demo's own copy.
function standardItems(demo, type) {
  return type === "ObjectType_StandardInspection"
    ? { rows: owned(demo, "standardInspections", STANDARD_INSPECTIONS), id: "StdInspectionID", what: "StandardInspection" }
    : { rows: owned(demo, "standardDefects", STANDARD_DEFECTS), id: "StdDefectID", what: "StandardDefect" };
}

function copyStandardItem(type, keyField) {
  return (command, { demo }) => {
    const items = standardItems(demo, type);
    const item = nodeOf(items, idOf(command[keyField]));
    const target = assetTypeOf(demo, idOf(command.TargetTypeObjectKey));
    items.rows.push({ ...structuredClone(item), [items.id]: nextId(demo, type), AssetTypeID: target.AssetTypeID });
    return {};
  };
}

function moveStandardItem(type, keyField) {
  return (command, { demo }) => {
    const items = standardItems(demo, type);
    const item = nodeOf(items, idOf(command[keyField]));
    item.AssetTypeID = assetTypeOf(demo, idOf(command.TargetTypeObjectKey)).AssetTypeID;
    return {};
  };
}

export const copyMoveHandlers = {
  // Copies of the assets of AssetObjectKeys (else AssetID) under the asset ParentID: new demo
  // assets, named like their sources, whose keys the answer lists.
  "AssetService/CopyAsset": (command, { demo }) => {
    const parent = Number(command.ParentID ?? 0);
    assetOf(demo, parent);
    const copied = idsOf(command.AssetObjectKeys, command.AssetID).map((id) => {
      const copy = { ...structuredClone(assetOf(demo, id)), AssetID: nextId(demo, "ObjectType_Asset"), ParentID: parent };
      demo.data.assets.push(copy);
      demo.assets.set(copy.AssetID, copy);
      return key("ObjectType_Asset", copy.AssetID);
    });
    return { copiedObjectKeys: copied };
  },
  // The assets of AssetObjectKeys (else AssetID) under the asset ParentID, so that the lists
  // of child assets follow.
  "AssetService/MoveAsset": (command, { demo }) => {
    const parent = Number(command.ParentID ?? 0);
    const ids = idsOf(command.AssetObjectKeys, command.AssetID);
    for (const id of ids) {
      assetOf(demo, id);
      for (let at = parent; at !== 0; at = assetOf(demo, at).ParentID ?? 0)
        if (at === id) throw new ConnectError(`asset ${id} cannot go under itself`, Code.FailedPrecondition);
    }
    for (const id of ids) assetOf(demo, id).ParentID = parent;
    return {};
  },

  "AssetTypeService/CopyAssetType": (command, { demo }) => ({
    copiedObjectKeys: [key("ObjectType_AssetType", copyNode(demo, "ObjectType_AssetType", Number(command.AssetTypeID ?? 0), Number(command.ParentID ?? 0)))],
  }),
  "AssetTypeService/MoveAssetType": (command, { demo }) =>
    moveNode(demo, "ObjectType_AssetType", Number(command.AssetTypeID ?? 0), Number(command.ParentID ?? 0)),
  "LocationSetService/CopyLocationSet": (command, { demo }) => {
    copyNode(demo, "ObjectType_Location", Number(command.locationID ?? 0), Number(command.TargetID ?? 0));
    return {};
  },
  "LocationSetService/MoveLocationSet": (command, { demo }) =>
    moveNode(demo, "ObjectType_Location", Number(command.locationID ?? 0), Number(command.ParentID ?? 0)),
  "FunctionService/CopyFunction": (command, { demo }) => {
    copyNode(demo, "ObjectType_Function", Number(command.FunctionID ?? 0), Number(command.TargetID ?? 0));
    return {};
  },
  "FunctionService/MoveFunction": (command, { demo }) =>
    moveNode(demo, "ObjectType_Function", Number(command.FunctionID ?? 0), Number(command.ParentID ?? 0)),
  "OrganisationUnitService/CopyOrganisationUnit": (command, { demo }) => {
    copyNode(demo, "ObjectType_OrganisationUnit", Number(command.OrganisationUnitID ?? 0), Number(command.TargetID ?? 0));
    return {};
  },
  "OrganisationUnitService/MoveOrganisationUnit": (command, { demo }) =>
    moveNode(demo, "ObjectType_OrganisationUnit", Number(command.OrganisationUnitID ?? 0), Number(command.ParentID ?? 0)),

  "StandardInspectionService/CopyStandardInspection": copyStandardItem("ObjectType_StandardInspection", "StdInspectionObjectKey"),
  "StandardInspectionService/MoveStandardInspection": moveStandardItem("ObjectType_StandardInspection", "StdInspectionObjectKey"),
  "StandardDefectService/CopyStandardDefect": copyStandardItem("ObjectType_StandardDefect", "StandardDefectObjectKey"),
  "StandardDefectService/MoveStandardDefect": moveStandardItem("ObjectType_StandardDefect", "StandardDefectObjectKey"),

  // The resource type under ParentResourceObjectKey (the root is id 0) of its own library; the
  // answer is the id of the copy, or of the moved type.
  "ResourceService/CopyResourceType": (command, { demo }) => {
    const source = command.ResourceObjectKey ?? {};
    if (!TREES[source.objectType]) throw new ConnectError("not a resource type", Code.InvalidArgument);
    return copyNode(demo, source.objectType, idOf(source), idOf(command.ParentResourceObjectKey));
  },
  "ResourceService/MoveResourceType": (command, { demo }) => {
    const source = command.ResourceObjectKey ?? {};
    if (!TREES[source.objectType]) throw new ConnectError("not a resource type", Code.InvalidArgument);
    moveNode(demo, source.objectType, idOf(source), idOf(command.ParentResourceObjectKey));
    return idOf(source);
  },
  "ActionCategoryService/CopyActionCategory": (command, { demo }) =>
    copyNode(demo, "ObjectType_ActionCategory", idOf(command.CategoryObjectKey), idOf(command.ParentObjectKey)),
  "ActionCategoryService/MoveActionCategory": (command, { demo }) => {
    const id = idOf(command.CategoryObjectKey);
    moveNode(demo, "ObjectType_ActionCategory", id, idOf(command.ParentObjectKey));
    return id;
  },

  // A copy of a demo attribute set (or of one created), read back by GetAttributeSetById.
  "KnowledgeBaseService/CopyAttributeSet": (command, { demo }) => {
    const id = idOf(command.AttributeSetKey);
    demo.data.createdObjects ??= {};
    const created = (demo.data.createdObjects.ObjectType_AttributeSet ??= {});
    const set = ATTRIBUTE_SETS.find((s) => s.AttributeID === id) ?? created[id];
    if (!set) throw notFound("AttributeSet", id);
    const copyId = nextId(demo, "ObjectType_AttributeSet");
    created[copyId] = { ...structuredClone(set), AttributeID: copyId, AttributeDescription: `${set.AttributeDescription ?? ""} (Copy)` };
    return { AttributeSetKey: key("ObjectType_AttributeSet", copyId) };
  },

  // The defect under another asset of the register.
  "DefectService/MoveDefect": (command, { demo }) => {
    const defect = demo.data.defects.find((d) => d.DefectID === Number(command.DefectID ?? 0));
    if (!defect) throw notFound("Defect", command.DefectID ?? 0);
    defect.AssetID = assetOf(demo, Number(command.AssetID ?? 0)).AssetID;
    return {};
  },

  // The node UserHierarchyID moved OrderOffset places among its siblings; past the first or the
  // last place is refused.
  "UserHierarchyService/UpdateUserHierarchyOrder": (command, { demo }) => {
    const id = Number(command.UserHierarchyID ?? 0);
    const lists = owned(demo, "codeListHierarchies", CODE_LIST_HIERARCHIES);
    const nodes = Object.values(lists).find((list) => list.some((n) => n.ID === id));
    if (!nodes) throw notFound("Hierarchy", id);
    const node = nodes.find((n) => n.ID === id);
    const siblings = nodes.filter((n) => n.ParentID === node.ParentID);
    const to = siblings.indexOf(node) + Number(command.OrderOffset ?? 0);
    if (to < 0 || to >= siblings.length) throw new ConnectError(`node ${id} cannot move further`, Code.FailedPrecondition);
    const other = siblings[to];
    const [a, b] = [nodes.indexOf(node), nodes.indexOf(other)];
    nodes.splice(a, 1);
    nodes.splice(nodes.indexOf(other) + (b > a ? 1 : 0), 0, node);
    return {};
  },
};
