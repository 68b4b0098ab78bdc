// Handlers of the record services: object headers and code lists. Merged into the table
// of handlers.mjs.
import { ACTION_CATEGORIES, ATTRIBUTE_SETS, ATTRIBUTE_SET_FIELD_NAMES, SYSTEM_CODE_LISTS } from "./record_demo.mjs";

function key(objectType, id) {
  return { objectType, int32Value: id };
}

// The header of one object of the register, or undefined.
function headerOf(demo, objectKey) {
  const id = Number(objectKey?.int32Value ?? 0);
  switch (objectKey?.objectType) {
    case "ObjectType_Asset": {
      const asset = demo.assets.get(id);
      if (!asset) return undefined;
      return {
        ObjectName: asset.Record?.AssetDescription ?? "",
        ObjectKey: key("ObjectType_Asset", asset.AssetID),
        ParentKey: key("ObjectType_Asset", asset.ParentID ?? 0),
        TypeKey: key("ObjectType_AssetType", asset.Record?.TypeID ?? 0),
        codeValue: asset.Record?.BusinessID ?? "",
        Status: asset.Status ?? "",
      };
    }
    case "ObjectType_AssetType": {
      const type = demo.data.assetTypes.find((t) => t.AssetTypeID === id);
      if (!type) return undefined;
      return {
        ObjectName: type.Name,
        ObjectKey: key("ObjectType_AssetType", type.AssetTypeID),
        ParentKey: key("ObjectType_AssetType", type.ParentID ?? 0),
      };
    }
    case "ObjectType_ActionCategory": {
      const category = ACTION_CATEGORIES.find((c) => c.ActionCategoryID === id);
      if (!category) return undefined;
      return {
        ObjectName: category.Name,
        ObjectKey: key("ObjectType_ActionCategory", category.ActionCategoryID),
        ParentKey: key("ObjectType_ActionCategory", category.ParentID ?? 0),
      };
    }
    default:
      return undefined;
  }
}

// A demo list in the wire form of CodeList.
function wireCodeList(list) {
  return {
    CodeListID: list.CodeListID,
    CodeListName: list.Name,
    Description: list.Description ?? list.Name,
    Items: list.Codes.map((c, order) => ({
      CodeID: c.Code,
      CodeListID: list.CodeListID,
      Description: c.Description,
      Ordr: order + 1,
    })),
  };
}

export const recordHandlers = {
  // The headers of the keys asked for; a root key (id 0) and an unknown object add none.
  "ViewService/GetObjectHeaders": (query, { demo }) => {
    const headers = [];
    for (const objectKey of query.ObjectKeys ?? []) {
      const header = headerOf(demo, objectKey);
      if (header) headers.push(header);
    }
    return { Headers: headers };
  },

  // The lists named by id, name (any case) or the id of one of their codes; every list when
  // nothing is named. With System, the system lists instead.
  "KnowledgeBaseService/GetCodeLists": (query, { demo }) => {
    const source = query.System ? SYSTEM_CODE_LISTS : demo.data.codeLists;
    const ids = (query.CodeListID ?? []).map(Number);
    const names = (query.CodeListName ?? []).map((n) => String(n).toLowerCase());
    const codes = (query.CodeID ?? []).map(Number);
    const wire = source.map(wireCodeList);
    const named = ids.length + names.length + codes.length > 0;
    const lists = wire.filter(
      (list) =>
        !named ||
        ids.includes(list.CodeListID) ||
        names.includes(String(list.CodeListName).toLowerCase()) ||
        list.Items.some((item) => codes.includes(item.CodeID)),
    );
    return { Lists: lists };
  },

  "KnowledgeBaseService/GetAttributeSetFieldNames": () => ({ FieldNames: structuredClone(ATTRIBUTE_SET_FIELD_NAMES) }),

  // The sets named by their keys (all when none is named) of the given object type.
  "KnowledgeBaseService/ListAttributeSets": (query) => {
    const ids = (query.AttributeSetKeys ?? []).map((k) => Number(k.int32Value ?? 0));
    const sets = ATTRIBUTE_SETS.filter(
      (set) => (ids.length === 0 || ids.includes(set.AttributeID)) && (!query.ObjectType || set.AttributeType === query.ObjectType),
    );
    return { AttributeSets: structuredClone(sets) };
  },
};
