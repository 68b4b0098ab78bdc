// ViewService/ListHierarchyNodes over every tree of the demo organisation: assets (with the
// generated sites of --assets), asset types, organisation units, locations, functions,
// action categories, attribute sets, the four resource libraries, document folders and files,
// saved views and queries, users and groups, and the code-list hierarchies. A tree of at most
// `wholeHierarchyLimit` nodes is answered whole, with XDataIsComplete; a larger one by branch:
// the node, and as asked its children, its ancestors and its siblings, each telling whether it
// has children. Saved views and queries carry the context of their path. Merged into the table
// of handlers.mjs. The trees a copy or a move changed are read from the demo's own copies.
import { userNodesOf } from "./security_demo.mjs";
import { Code, ConnectError } from "./third_party.mjs";
import { isDeleted } from "./delete_handlers.mjs";
import { ACTION_CATEGORIES } from "./record_demo.mjs";
import {
  ATTRIBUTE_SET_GROUPS,
  ATTRIBUTE_SET_NODES,
  CODE_LIST_HIERARCHIES,
  DOCUMENT_FILES,
  FILTER_NODES,
  FUNCTIONS,
  LOCATIONS,
  QUERY_NODES,
  RESOURCE_LIBRARIES,
  USER_NODES,
} from "./hierarchy_demo.mjs";

const STRING_KEYED = new Set(["ObjectType_DocumentContainer", "ObjectType_Filter", "ObjectType_User", "ObjectType_Query"]);

function idKey(objectType, id) {
  return { objectType, int32Value: id };
}
function pathKey(objectType, path) {
  return { objectType, stringValue: path };
}

// The folder a path lies in: "/Plans/Site/" for "/Plans/Site/a.dwg", "/" for "/Plans/".
function parentPath(path) {
  const trimmed = path.endsWith("/") ? path.slice(0, -1) : path;
  return trimmed.slice(0, trimmed.lastIndexOf("/") + 1) || "/";
}

// The filter a path names: its last part as a number (NaN for a folder).
function filterIdOf(path) {
  const parts = path.split("/").filter((p) => p !== "");
  return Number(parts[parts.length - 1]);
}

// The second "/" part of a path of at least four parts, as the client names a view's context.
function contextOfPath(path) {
  const parts = String(path ?? "").split("/");
  if (!path || parts.length < 4) return "";
  return parts[1] === "Asset Types" ? "Types" : parts[1];
}

function idNode(objectType, item, extra = {}) {
  return {
    ObjectName: item.Name,
    ObjectKey: idKey(objectType, item.ID),
    ParentKey: idKey(objectType, item.ParentID ?? 0),
    ...extra,
  };
}
function pathNode(objectType, item, extra = {}) {
  return { ObjectName: item.Name, ObjectKey: pathKey(objectType, item.Path), ParentKey: pathKey(objectType, parentPath(item.Path)), ...extra };
}

// The nodes of the tree a key belongs to, with the id of its root and the context the client
// names it by; undefined for a type without a tree.
function treeOf(demo, key) {
  const type = key.objectType;
  switch (type) {
    case "ObjectType_Asset":
      return {
        context: "Assets",
        root: "0",
        nodes: [...demo.assets.values()].map((a) => ({
          ObjectName: a.Record?.AssetDescription ?? "",
          ObjectKey: idKey(type, a.AssetID),
          ParentKey: idKey(type, a.ParentID ?? 0),
          TypeKey: idKey("ObjectType_AssetType", a.Record?.TypeID ?? 0),
          codeValue: a.Record?.BusinessID ?? "",
          Status: a.Status ?? "",
        })),
      };
    case "ObjectType_AssetType":
      return {
        context: "Types",
        root: "0",
        nodes: demo.data.assetTypes.map((t) =>
          idNode(type, { ID: t.AssetTypeID, Name: t.Name, ParentID: t.ParentID }, t.AssetTypeID === 3
            ? { AttributeSetKey: idKey("ObjectType_AttributeSet", 1) }
            : {}),
        ),
      };
    case "ObjectType_OrganisationUnit":
      return {
        context: "",
        root: "0",
        nodes: demo.data.organisationUnits.map((u) =>
          idNode(type, { ID: u.OrganisationUnitID, Name: u.Name, ParentID: u.ParentID }, u.Status ? { Status: u.Status } : {}),
        ),
      };
    case "ObjectType_Location":
      return { context: "", root: "0", nodes: (demo.data.locations ?? LOCATIONS).map((l) => idNode(type, l)) };
    case "ObjectType_Function":
      return { context: "", root: "0", nodes: (demo.data.functions ?? FUNCTIONS).map((f) => idNode(type, f)) };
    case "ObjectType_ActionCategory":
      return {
        context: "",
        root: "0",
        nodes: (demo.data.actionCategories ?? ACTION_CATEGORIES).map((c) => idNode(type, { ID: c.ActionCategoryID, Name: c.Name, ParentID: c.ParentID })),
      };
    case "ObjectType_AttributeSet":
      return {
        context: "",
        root: "0",
        nodes: [...ATTRIBUTE_SET_GROUPS.map((g) => idNode(type, { ...g, ParentID: 0 })), ...ATTRIBUTE_SET_NODES.map((s) => idNode(type, s))],
      };
    case "ObjectType_ResourceL":
    case "ObjectType_ResourceE":
    case "ObjectType_ResourceM":
    case "ObjectType_ResourceC": {
      const library = RESOURCE_LIBRARIES[type];
      return { context: library.context, root: "0", nodes: (demo.data.resources?.[type] ?? library.nodes).map((r) => idNode(type, r)) };
    }
    case "ObjectType_Resource":
      // Every library's resources in one tree, as the resource inputs of tasks browse them.
      return { context: "Resource", root: "0", nodes: Object.values(RESOURCE_LIBRARIES).flatMap((l) => l.nodes).map((r) => idNode(type, r)) };
    case "ObjectType_DocumentContainer":
      return {
        context: contextOfPath(key.stringValue),
        root: "/",
        nodes: [
          ...demo.data.documentFolders.filter((p) => p !== "/").map((p) => pathNode(type, { Path: p, Name: p.slice(parentPath(p).length, -1) })),
          ...DOCUMENT_FILES.map((f) => pathNode(type, f, { IsFile: true })),
        ],
      };
    case "ObjectType_Filter":
    case "ObjectType_Query":
      return {
        context: contextOfPath(key.stringValue),
        root: "/",
        nodes: (type === "ObjectType_Filter" ? FILTER_NODES : QUERY_NODES)
          .filter((n) => !demo.data.deletedFilters.includes(filterIdOf(n.Path)))
          // A view or query, and a folder under a context, names the list it belongs to.
          .map((n) => pathNode(type, n, contextOfPath(n.Path) ? { context: contextOfPath(n.Path) } : {})),
      };
    case "ObjectType_User":
      return { context: contextOfPath(key.stringValue), root: "/", nodes: userNodesOf(demo, USER_NODES).map((n) => pathNode(type, n)) };
    case "ObjectType_Hierarchy": {
      // The hierarchy of the code list whose id is the negated root id, or the one holding the node.
      const id = Number(key.int32Value ?? 0);
      const lists = demo.data.codeListHierarchies ?? CODE_LIST_HIERARCHIES;
      const listId = id < 0 ? -id : Number(Object.keys(lists).find((l) => lists[l].some((n) => n.ID === id)));
      const nodes = lists[listId] ?? [];
      return { context: "", root: String(-listId), nodes: nodes.map((n) => idNode(type, n)) };
    }
    default:
      return undefined;
  }
}

// The id text of a key inside its tree: the integer id, else the string value; a string-keyed
// key sent as id 0 stands for its root.
function idOf(key, root) {
  if (key?.stringValue !== undefined && key.stringValue !== "") return key.stringValue;
  if (STRING_KEYED.has(key?.objectType) && Number(key.int32Value ?? 0) === 0) return root;
  return String(Number(key?.int32Value ?? 0));
}

// Whether a deletion took the node's object away: an id-keyed node by its key, an account by
// its path ("/users/1", "/groups/2").
function deletedNode(demo, key) {
  const path = /^\/(users|groups)\/(\d+)$/.exec(key?.stringValue ?? "");
  if (path) return isDeleted(demo, path[1] === "users" ? "ObjectType_User" : "ObjectType_Group", Number(path[2]));
  return key?.stringValue === undefined && isDeleted(demo, key?.objectType, Number(key?.int32Value ?? 0));
}

// The type's names as the setting emptyHierarchies may list them.
function listed(names, type) {
  return (names ?? []).some((n) => n === type || `ObjectType_${n}` === type);
}

export const hierarchyHandlers = {
  "ViewService/ListHierarchyNodes": (query, { demo }) => {
    const key = query.ObjectKey ?? {};
    const tree = treeOf(demo, key);
    if (!tree) throw new ConnectError(`no hierarchy of ${key.objectType ?? "ObjectType_None"}`, Code.InvalidArgument);
    const context = query.Context ?? "";
    if (context !== tree.context) {
      throw new ConnectError(`the context "${context}" does not name the tree of ${key.objectType}`, Code.InvalidArgument);
    }
    if (listed(demo.settings.emptyHierarchies, key.objectType)) return { Headers: [] };

    const nodes = tree.nodes.filter(
      (n) => (query.IncludeInactiveItems || n.Status !== "Removed") && (query.IncludeFiles || !n.IsFile) && !deletedNode(demo, n.ObjectKey),
    );
    const id = (k) => idOf(k, tree.root);
    const byId = new Map(nodes.map((n) => [id(n.ObjectKey), n]));
    const target = id(key);
    if (target !== tree.root && !byId.has(target)) return { Headers: [] };
    if (nodes.length <= demo.settings.wholeHierarchyLimit) return { Headers: structuredClone(nodes), XDataIsComplete: true };

    const childrenOf = (parent) => nodes.filter((n) => id(n.ParentKey) === parent);
    const out = new Map();
    const add = (n) => out.set(id(n.ObjectKey), n);
    const node = byId.get(target);
    if (node) add(node);
    if (query.IncludeChildren) childrenOf(target).forEach(add);
    if (node && query.IncludeSiblings) childrenOf(id(node.ParentKey)).forEach(add);
    if (node && query.IncludeAncestors) {
      for (let up = byId.get(id(node.ParentKey)); up && !out.has(id(up.ObjectKey)); up = byId.get(id(up.ParentKey))) add(up);
    }
    // A branch answer tells of every node it holds whether it has children.
    const headers = structuredClone([...out.values()]).map((n) => ({ ...n, hasChildren: childrenOf(id(n.ObjectKey)).length > 0 }));
    return { Headers: headers };
  },
};
