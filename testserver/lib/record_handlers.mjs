// Handlers of the record services: object headers and code lists. Merged into the table
// of handlers.mjs.
import { Code, ConnectError } from "./third_party.mjs";
import { STANDARD_ACTIONS } from "./standard_action_handlers.mjs";
import { STANDARD_DEFECTS, STANDARD_INSPECTIONS } from "./standard_items.mjs";
import { mapViewHeader } from "./map_view_demo.mjs";
import {
  ACCOUNT_GROUPS,
  ACCOUNT_USERS,
  ACTION_CATEGORIES,
  ATTRIBUTE_SETS,
  DEFAULT_ASSET_ATTRIBUTE_SET,
  TYPE_ATTRIBUTE_SETS,
  ATTRIBUTE_SET_FIELD_NAMES,
  DEMO_SETTINGS_RECORD,
  EMAIL_TEMPLATES,
  WORK_ORDER_REPORTS,
  EXTENSION_CONFIGURATIONS,
  RECORD_OBJECTS,
  STANDARD_DEFECT_SEVERITIES,
  SYSTEM_CODE_LISTS,
  defectResponseDate,
} from "./record_demo.mjs";
import { isDeleted } from "./delete_handlers.mjs";
import { savedContractor } from "./contractor_handlers.mjs";

function notFound(what, id) {
  return new ConnectError(`${what} with id '${id}' not found`, Code.NotFound);
}

// An Int32Value or StringValue request, in JSON the value itself.
function found(what, table, id) {
  const object = table[String(id ?? 0)];
  if (!object) throw notFound(what, id ?? 0);
  return structuredClone(object);
}


// The server's lock of a demo object, as its entity carries it: the statuses that name why.
// An item whose lock holds no status (a reopened one) is not locked: it is sent without one.
function lockOf(item) {
  return item.Lock?.length ? { lock: { Status: [...item.Lock] } } : {};
}

// The register's objects in the wire JSON of their entities.
function actionEntity(a) {
  return {
    ActionID: a.ActionID,
    AssetID: a.AssetID,
    Completed: a.Status === "Completed",
    Record: {
      ActionDescription: a.Description,
      ...(a.ContractorID ? { ContractorID: a.ContractorID } : {}),
      CategoryID: 1,
      ...(a.ActionType ? { ActionType: a.ActionType } : {}),
      ...(a.Repeatable !== undefined ? { Repeatable: a.Repeatable } : {}),
      ...(a.StdActionID ? { StdActionID: a.StdActionID } : {}),
      // Further record fields of a demo action as they stand (a repeatable action's schedules).
      ...(a.Record ? structuredClone(a.Record) : {}),
      ...structuredClone(a.Completion ?? {}),
    },
    // A completed action's date, notes, completer and cost.
    ...structuredClone(a.Completion ?? {}),
    ...(a.CanReverseCompletion !== undefined ? { CanReverseCompletion: a.CanReverseCompletion } : {}),
    ...(a.CanComplete !== undefined ? { CanComplete: a.CanComplete } : {}),
    // An issued work order's date.
    ...(a.IssueDate ? { IssueDate: { value: a.IssueDate } } : {}),
    // The demo user may edit every action and defect (the relate commands ask).
    Permission: "Permission_Edit",
    ...lockOf(a),
  };
}
function defectEntity(d) {
  return {
    DefectID: d.DefectID,
    AssetID: d.AssetID,
    ...(d.ActionID ? { ActionID: d.ActionID } : {}),
    ...(d.SysUserHierarchy1 ? { SysUserHierarchy1: d.SysUserHierarchy1 } : {}),
    Record: {
      DefectDescription: d.Description,
      ...(d.Priority !== undefined ? { Priority: d.Priority } : {}),
      ...(d.StdDefectID ? { StdDefectID: d.StdDefectID } : {}),
      ...(d.SeverityID ? { SeverityID: d.SeverityID } : {}),
      ...(d.Notes ? { DefectNotes: d.Notes } : {}),
      ...(d.Inspection ? { Inspection: structuredClone(d.Inspection) } : {}),
    },
    Permission: "Permission_Edit",
  };
}
function requestEntity(r) {
  const record = { ...(r.Record ?? {}), RequestDetail: r.Record?.RequestDetail ?? r.Description, ...(r.OrganisationUnitID ? { OrganisationUnitID: r.OrganisationUnitID } : {}) };
  return { ArqID: r.RequestID, ReferenceID: `R-${r.RequestID}`, Record: record, ...lockOf(r) };
}
// A contractor with the changes saved to it (ContractorService/UpdateContractor) over its demo
// record, as the server reads it back after a save.
function contractorEntity(c, demo) {
  const record = { ContractorName: c.Name, OrganisationUnitID: c.OrganisationUnitID };
  if (c.SubContractors) record.SubContractors = { Items: [...c.SubContractors] };
  if (c.ActionCategories) record.ActionCategories = { Items: [...c.ActionCategories] };
  Object.assign(record, structuredClone(savedContractor(demo, c.ContractorID)));
  return { ContractorID: c.ContractorID, Record: record, ParentID: c.ParentID ?? 0 };
}

// An asset type as AssetTypeEntity: its id as TypeID, its attribute set's id when it has one,
// and ValItem for a valuation item.
function assetTypeEntity(t) {
  const set = TYPE_ATTRIBUTE_SETS[t.AssetTypeID];
  return {
    TypeID: t.AssetTypeID,
    ParentID: t.ParentID,
    ...(set ? { AttributeID: set.AttributeID } : t.AttributeID ? { AttributeID: t.AttributeID } : {}),
    Record: {
      TypeDescription: t.Name,
      ...(t.ValItem ? { ValItem: true } : {}),
      ...(t.Unit ? { Unit: t.Unit } : {}),
      ...(t.AttributeID ? { AttributeID: t.AttributeID } : {}),
      ...(t.Record ?? {}),
    },
  };
}

function byId(list, idField, make, what) {
  return (id, { demo }) => {
    const item = demo.data[list].find((x) => x[idField] === Number(id ?? 0));
    if (!item) throw notFound(what, id ?? 0);
    return make(item, demo);
  };
}

const tableHandlers = Object.fromEntries(
  Object.entries(RECORD_OBJECTS).map(([method, table]) => [method, (id) => found(method.split("/")[1].replace(/^X?Get|^Load/, ""), table, id)]),
);

function key(objectType, id) {
  return { objectType, int32Value: id };
}

// The header of one object of the register, or undefined.
// The assets kept in the valuation register (their headers say so).
const VALUATION_ASSETS = new Set([6]);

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
        IsValuation: VALUATION_ASSETS.has(asset.AssetID),
      };
    }
    // An action and a defect are named by their description, under their asset.
    case "ObjectType_Action":
    case "ObjectType_Defect": {
      const [list, idField] = objectKey.objectType === "ObjectType_Action" ? ["actions", "ActionID"] : ["defects", "DefectID"];
      const item = (demo.data[list] ?? []).find((x) => x[idField] === id);
      if (!item) return undefined;
      return {
        ObjectName: item.Description ?? "",
        ObjectKey: key(objectKey.objectType, id),
        ParentKey: key("ObjectType_Asset", item.AssetID ?? 0),
      };
    }
    // A request is named by its detail, under its asset.
    case "ObjectType_Request": {
      const request = (demo.data.requests ?? []).find((r) => r.RequestID === id);
      if (!request) return undefined;
      return {
        // A request without a detail yet is named by its reference.
        ObjectName: request.Record?.RequestDetail || request.Description || `R-${id}`,
        ObjectKey: key("ObjectType_Request", id),
        ParentKey: key("ObjectType_Asset", request.AssetID ?? 0),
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
    case "ObjectType_OrganisationUnit": {
      const unit = demo.data.organisationUnits.find((u) => u.OrganisationUnitID === id);
      if (!unit) return undefined;
      return {
        ObjectName: unit.Name,
        ObjectKey: key("ObjectType_OrganisationUnit", unit.OrganisationUnitID),
        ParentKey: key("ObjectType_OrganisationUnit", unit.ParentID ?? 0),
      };
    }
    case "ObjectType_StandardAction": {
      const action = STANDARD_ACTIONS.find((a) => a.StandardActionID === id);
      if (!action) return undefined;
      return { ObjectName: action.Description, ObjectKey: key("ObjectType_StandardAction", id), ParentKey: key("ObjectType_StandardAction", 0) };
    }
    case "ObjectType_StandardDefect": {
      const defect = STANDARD_DEFECTS.find((d) => d.StdDefectID === id);
      if (!defect) return undefined;
      return {
        ObjectName: defect.Description,
        ObjectKey: key("ObjectType_StandardDefect", id),
        ParentKey: key("ObjectType_StandardDefect", 0),
        ...(defect.AttributeID ? { AttributeSetKey: key("ObjectType_AttributeSet", defect.AttributeID) } : {}),
      };
    }
    case "ObjectType_StandardInspection": {
      const inspection = STANDARD_INSPECTIONS.find((i) => i.StdInspectionID === id);
      if (!inspection) return undefined;
      return {
        ObjectName: inspection.Description,
        ObjectKey: key("ObjectType_StandardInspection", id),
        ParentKey: key("ObjectType_StandardInspection", 0),
        ...(inspection.AttributeID ? { AttributeSetKey: key("ObjectType_AttributeSet", inspection.AttributeID) } : {}),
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
    case "ObjectType_MapView":
      return mapViewHeader(demo, id);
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
      ...(c.Weight !== undefined ? { Weight: c.Weight } : {}),
    })),
  };
}

// The demo's e-mail templates as saved so far.
function emailTemplates(demo) {
  demo.data.emailTemplates ??= structuredClone(EMAIL_TEMPLATES);
  return demo.data.emailTemplates;
}

export const recordHandlers = {
  // The headers of the keys asked for; a root key (id 0) and an unknown object add none.
  "ViewService/GetObjectHeaders": (query, { demo }) => {
    const headers = [];
    for (const objectKey of query.ObjectKeys ?? []) {
      const header = headerOf(demo, objectKey);
      if (header && !isDeleted(demo, objectKey.objectType, Number(objectKey.int32Value ?? 0))) headers.push(header);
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
    // An asset type's key names the set of that type.
    const typeKeys = (query.AttributeSetKeys ?? []).filter((k) => k.objectType === "ObjectType_AssetType");
    if (typeKeys.length > 0)
      return { AttributeSets: typeKeys.map((k) => TYPE_ATTRIBUTE_SETS[Number(k.int32Value ?? 0)]).filter(Boolean).map((set) => structuredClone(set)) };
    const ids = (query.AttributeSetKeys ?? []).map((k) => Number(k.int32Value ?? 0));
    // The default set of assets (id 0) is only answered when named.
    const named = ids.includes(0) ? [DEFAULT_ASSET_ATTRIBUTE_SET] : [];
    const sets = [...named, ...ATTRIBUTE_SETS].filter(
      (set) => (ids.length === 0 || ids.includes(set.AttributeID)) && (!query.ObjectType || set.AttributeType === query.ObjectType),
    );
    return { AttributeSets: structuredClone(sets) };
  },

  ...tableHandlers,

  "ActionService/GetAction": byId("actions", "ActionID", actionEntity, "action"),
  "DefectService/GetDefect": byId("defects", "DefectID", defectEntity, "defect"),
  // The severities of the standard defects asked for (none for another), with their responses.
  "KnowledgeBaseService/ListStandardDefectResponses": (query) => ({
    Severities: (query.StdDefectIDs ?? []).flatMap((id) => structuredClone(STANDARD_DEFECT_SEVERITIES[id] ?? [])),
  }),
  // One result per question, repeating it, with the response date of the defect at the
  // severity; an unknown defect is not found.
  "DefectService/CalculateDefectResponseDate": (request, { demo }) => ({
    Results: (request.Parameters ?? []).map((p) => {
      if (!demo.data.defects.some((d) => d.DefectID === (p.DefectID ?? 0))) throw notFound("defect", p.DefectID ?? 0);
      return {
        Parameters: { DefectID: p.DefectID ?? 0, SeverityID: p.SeverityID ?? 0 },
        ResponseDate: { value: defectResponseDate(p.DefectID ?? 0, p.SeverityID ?? 0) },
      };
    }),
  }),
  "RequestService/GetRequest": byId("requests", "RequestID", requestEntity, "request"),
  "ContractorService/GetContractor": byId("contractors", "ContractorID", contractorEntity, "contractor"),
  "AssetTypeService/GetAssetType": byId("assetTypes", "AssetTypeID", assetTypeEntity, "asset type"),
  // With the fields a saved change set gave them (kept under id 0: the key is a time stamp).
  "SystemService/GetSettings": (_empty, { demo }) => ({
    ...structuredClone(DEMO_SETTINGS_RECORD),
    ...structuredClone(demo.data.savedRecords?.ObjectType_Settings?.[0] ?? {}),
  }),
  "MailMergeTextService/GetAllEmailTemplates": (_query, { demo }) => structuredClone(emailTemplates(demo)),
  "MailMergeTextService/SaveEmailTemplate": (command, { demo }) => {
    const templates = emailTemplates(demo);
    const entry = Object.values(templates).find((t) => t.context === (command.context ?? ""));
    if (!entry) throw new ConnectError(`no e-mail template of context '${command.context ?? ""}'`, Code.NotFound);
    entry.subject = command.subject ?? "";
    entry.text = command.text ?? "";
    return {};
  },
  "StandardActionService/GetWorkOrders": () => ({ report: structuredClone(WORK_ORDER_REPORTS) }),

  "KnowledgeBaseService/GetAttributeSetById": (query) => {
    const id = Number(query.AttributeSetKey?.int32Value ?? 0);
    const set = ATTRIBUTE_SETS.find((s) => s.AttributeID === id);
    if (!set) throw notFound("attribute set", id);
    return { AttributeSet: structuredClone(set) };
  },
  "AccountService/GetUser": (query) => {
    const id = Number(query.UserObjectKey?.int32Value ?? 0);
    const user = ACCOUNT_USERS.find((u) => u.UserObjectKey.int32Value === id);
    if (!user) throw notFound("user", id);
    return structuredClone(user);
  },
  "AccountService/GetGroup": (query) => {
    const id = Number(query.GroupObjectKey?.int32Value ?? 0);
    const group = ACCOUNT_GROUPS.find((g) => g.GroupObjectKey.int32Value === id);
    if (!group) throw notFound("group", id);
    return structuredClone(group);
  },
  "ExtensionService/GetExtensionConfigurations": (_empty, ctx) => ({
    GetExtensionConfigurations: {
      Extensions: EXTENSION_CONFIGURATIONS.map((e) => ({ ...structuredClone(e), HookUrl: `${ctx.address}${e.HookUrl}` })),
    },
  }),
};
