// Server jobs and the offline copy. A table of scripted jobs, filled through
// POST /__control/jobs (and by UpdateAsset while the setting `jobOnSave` is on): each answer
// of JobsService/GetJobState that reports a job moves it one step along its script, the last
// step staying. DocumentService/GenerateDocumentLink answers a link with its expiry.
// OfflineDataService/GetDownloadedData streams, for a download job of the table, the demo
// organisation's offline copy: every chunk kind, headers and entities split by the setting
// `offlineChunkSize`. Merged into the table of handlers.mjs.
import { Code, ConnectError } from "./third_party.mjs";
import { changeSetHandlers } from "./change_set_handlers.mjs";
import { DOCUMENTS, RECORD_OBJECTS } from "./record_demo.mjs";

// The job table of each state of the demo data: a reset (new data) starts an empty table.
const tables = new WeakMap();
function jobTable(demo) {
  let table = tables.get(demo.data);
  if (!table) {
    table = { jobs: [], next: 1 };
    tables.set(demo.data, table);
  }
  return table;
}

// The state of a download job once the client has taken its whole copy.
const DOWNLOAD_FETCHED_STEP = { status: "JobStatus_Completed", totalWork: 1, workDone: 1, statusDescription: "Download Completed", result: { empty: {} } };

const assetKey = (id) => ({ objectType: "ObjectType_Asset", int32Value: id });

// What a job was created with when the script names nothing: a work order issued by e-mail to
// its contractor with the two documents of asset 3, a download of the saved view 12 of assets.
function defaultCreationDetails(jobType) {
  switch (jobType) {
    case "JobType_IssueWorkOrder":
      return {
        issueWorkOrder: {
          ActionID: 2,
          IssueBy: "IssueBy_ElectronicMail",
          ContractorEmailMetadata: {
            EmailAddress: "orders@brightline.test",
            EmailSubject: "Work order 2: Replace mechanical seals",
            EmailMessage: "Please replace the mechanical seals of Inlet Pump 1.",
          },
          RelatedDocuments: [
            { ObjectKey: assetKey(3), DocumentID: 1, DocumentDescription: "Pump manual" },
            { ObjectKey: assetKey(3), DocumentID: 2, DocumentDescription: "Pump photo" },
          ],
        },
      };
    case "JobType_DownloadOfflineData":
      return { downloadOfflineDataCommand: { Context: "Assets", ViewFilterID: 12 } };
    default:
      return {};
  }
}

// Adds a job: { jobId?, jobType, recordKey? (wire RecordKey), title?, creationDetails?,
// steps: [{ status, workDone?, totalWork?, statusDescription?, lastUpdated?, result? }] }. Answers its key.
export function addScriptedJob(demo, script) {
  const steps = script.steps ?? [];
  if (!Array.isArray(steps) || steps.length === 0) throw new Error("a job needs at least one step");
  const table = jobTable(demo);
  const jobType = script.jobType ?? "JobType_Unknown";
  const jobKey = { jobId: String(script.jobId ?? `job-${table.next++}`), jobType };
  const creationDetails = { ...(script.creationDetails ?? defaultCreationDetails(jobType)) };
  if (script.recordKey) creationDetails.recordKey = script.recordKey;
  const existing = table.jobs.findIndex((j) => j.jobKey.jobId === jobKey.jobId);
  const job = { jobKey, creationDetails, title: script.title ?? "", steps: structuredClone(steps), at: 0 };
  if (existing >= 0) table.jobs[existing] = job;
  else table.jobs.push(job);
  return { jobKey };
}

export function scriptedJobs(demo) {
  return jobTable(demo).jobs;
}

// The job's state at its current step; the next answer reports the step after it.
function reportState(job) {
  const step = job.steps[Math.min(job.at, job.steps.length - 1)];
  job.at += 1;
  const state = {
    jobKey: job.jobKey,
    creationDetails: job.creationDetails,
    progress: {
      status: step.status ?? "JobStatus_Processing",
      title: step.title ?? job.title,
      totalWork: step.totalWork ?? 1,
      workDone: step.workDone ?? 0,
      statusDescription: step.statusDescription ?? "",
    },
  };
  if (step.lastUpdated) state.progress.lastUpdated = step.lastUpdated;
  if (step.result) state.result = step.result;
  return state;
}

// What UpdateAsset starts while `jobOnSave` is on: the setting's script, or for `true` one
// that runs once and then completes.
function jobOnSaveScript(setting, assetId) {
  const script = setting === true ? {} : setting;
  return {
    jobType: script.jobType ?? "JobType_ConditionRecalculation",
    title: script.title ?? "Recalculating the condition",
    recordKey: { ObjectKey: assetKey(assetId) },
    steps: script.steps ?? [
      { status: "JobStatus_Processing", workDone: 0.5 },
      { status: "JobStatus_Completed", workDone: 1, result: { empty: {} } },
    ],
  };
}

// ---- The offline copy ----------------------------------------------------------------------

const header = (objectType, id, name, parentId = 0) => ({
  ObjectName: name,
  ObjectKey: { objectType, int32Value: id },
  ParentKey: { objectType, int32Value: parentId },
});

// A record set of the given columns (alias, caption, value type) and rows of cells.
function recordSet(columns, rows) {
  return {
    RecordSet: {
      columns: columns.map(([alias, caption, valueType], index) => ({ alias, caption, valueType, index })),
      rows: rows.map((cells) => ({ columns: cells })),
      count: rows.length,
      totalCount: rows.length,
    },
  };
}

const keyCell = (objectType, id) => ({ objectKeyValue: { objectType, int32Value: id } });
const text = (value) => ({ stringValue: value });
const number = (value) => ({ int32Value: value });

// The standard items of an asset type: the pumps (type 3) have the demo standard action,
// defect and inspection, each titled as the online lists title it (the pickers show __TITLE).
function standardLists(typeId) {
  const ofPumps = typeId === 3;
  const action = RECORD_OBJECTS["StandardActionService/GetStandardAction"][1];
  const defect = RECORD_OBJECTS["StandardDefectService/GetStandardDefect"][1];
  const inspection = RECORD_OBJECTS["StandardInspectionService/GetStandardInspection"][1];
  return {
    stdActionListFindResult: recordSet(
      [
        ["ID", "ID", "ValueType_Int32"],
        ["__PARENTID", "Parent", "ValueType_Int32"],
        ["Standard Action Description", "Description", "ValueType_String"],
        ["Action Type", "Action Type", "ValueType_String"],
        ["Deleted", "Deleted", "ValueType_String"],
        ["__TITLE", "Title", "ValueType_String"],
      ],
      ofPumps
        ? [[keyCell("ObjectType_StandardAction", action.StdActionID), number(typeId), text(action.Record.StdActionDescription), text("Scheduled"), text("false"), text(action.Record.StdActionDescription)]]
        : [],
    ),
    stdDefectListFindResult: recordSet(
      [
        ["ID", "ID", "ValueType_Int32"],
        ["__StandardActionID", "Standard action", "ValueType_Int32"],
        ["Standard Defect Description", "Description", "ValueType_String"],
        ["__TITLE", "Title", "ValueType_String"],
      ],
      ofPumps
        ? [[keyCell("ObjectType_StandardDefect", defect.StdDefectID), number(action.StdActionID), text(defect.Record.StdDefectDescription), text(defect.Record.StdDefectDescription)]]
        : [],
    ),
    stdInspectionListFindResult: recordSet(
      [
        ["ID", "ID", "ValueType_Int32"],
        ["Standard Inspection Description", "Description", "ValueType_String"],
        ["__TITLE", "Title", "ValueType_String"],
      ],
      ofPumps
        ? [[keyCell("ObjectType_StandardInspection", inspection.StdInspectionID), text(inspection.Record.StdInspectionDescription), text(inspection.Record.StdInspectionDescription)]]
        : [],
    ),
  };
}

// A demo document of an asset as the offline copy holds it.
const documentOf = (_assetId, d) => structuredClone(d);

function* split(items, size) {
  for (let at = 0; at < items.length; at += size) yield items.slice(at, at + size);
}

// The chunks of the demo organisation's offline copy, in the order they are sent, built with the
// server's own handlers (`handlers`, the table of handlers.mjs), so that the copy holds what the
// online calls answer.
export function* offlineCopy(ctx, handlers) {
  const { demo } = ctx;
  const size = Math.max(1, Number(demo.settings.offlineChunkSize ?? 500));
  const find = (query) => handlers["ViewService/Find"](query, ctx);
  const assets = [...demo.assets.values()].sort((a, b) => a.AssetID - b.AssetID);

  yield {
    ListAssetTypeEntityStreamData: {
      AssetTypeEntityData: demo.data.assetTypes.map((t) => ({
        TypeID: t.AssetTypeID,
        ParentID: t.ParentID,
        Record: { TypeDescription: t.Name },
        ...standardLists(t.AssetTypeID),
      })),
    },
  };
  yield { ListFiltersStreamData: { ListFiltersResultData: [handlers["ViewService/ListFilters"]({ Context: "Assets" }, ctx)] } };
  yield { FunctionListHeadersStream: { FunctionListHeaders: [header("ObjectType_Function", 1, "Water supply")] } };
  yield {
    OrgUnitListHeaders: {
      OrgUnitListHeaders: demo.data.organisationUnits.map((u) => header("ObjectType_OrganisationUnit", u.OrganisationUnitID, u.Name, u.ParentID)),
    },
  };
  yield { LocationListHeaders: { LocationListHeaders: [header("ObjectType_Location", 1, "12 Quay Road")] } };
  const categories = handlers["ViewService/GetObjectHeaders"](
    { ObjectKeys: [1, 2, 3].map((id) => ({ objectType: "ObjectType_ActionCategory", int32Value: id })) },
    ctx,
  ).Headers;
  yield { ActionCategoryListHeaders: { ActionCategoryListHeaders: categories } };
  const assetHeaders = handlers["ViewService/GetObjectHeaders"]({ ObjectKeys: assets.map((a) => assetKey(a.AssetID)) }, ctx).Headers;
  for (const part of split(assetHeaders, size)) yield { ObjectHeaderList: { ObjectHeaderList: part } };
  yield { ResourceListHeaders: { ResourceListHeaders: [header("ObjectType_ResourceL", 1, "Fitter")] } };
  yield { CodeListsResult: handlers["KnowledgeBaseService/GetCodeLists"]({}, ctx) };
  yield { AttributeSetFieldNamesList: handlers["KnowledgeBaseService/GetAttributeSetFieldNames"]({}, ctx) };
  yield { ListAttributeSetData: { AttributeSetData: handlers["KnowledgeBaseService/ListAttributeSets"]({}, ctx).AttributeSets } };
  yield {
    ContractorListData: recordSet(
      [["ID", "ID", "ValueType_Int32"], ["__TITLE", "Title", "ValueType_String"]],
      demo.data.contractors.map((c) => [keyCell("ObjectType_Contractor", c.ContractorID), text(c.Name)]),
    ),
  };
  yield {
    MasterActionListData: recordSet(
      [["ID", "ID", "ValueType_Int32"], ["__TITLE", "Title", "ValueType_String"]],
      demo.data.actions.filter((a) => a.ActionType === "ActionType_Master").map((a) => [keyCell("ObjectType_Action", a.ActionID), text(a.Description)]),
    ),
  };
  yield {
    ViewListFindResultData: { filterOrMapViewID: 12, context: "Assets", filterName: "Pumps in poor condition", ViewListFindData: find({ Context: "Assets" }) },
  };
  yield {
    MapData: {
      MapViewEntityData: { MapViewID: 7, xName: "Water network", Record: { Name: "Water network" } },
      MapViewFiltersData: {
        Context: "MapViews",
        Filters: [
          { FilterID: 12, Context: "Assets", FilterName: "Pumps in poor condition" },
          { FilterID: 40, Context: "Assets", FilterName: "Mains and valves" },
        ],
      },
      MapBaseLayerConfigurationsResultData: {
        BaseLayerConfigurations: [{ name: "Streets", templateUrl: "https://tiles.harbourside.test/{z}/{x}/{y}.png", minZoom: 0, maxZoom: 19 }],
      },
    },
  };
  // Map view 7 in two chunks, one per layer.
  for (const filterId of [12, 40]) {
    yield {
      MapObjectsResultData: {
        filterOrMapViewID: 7,
        context: "MapViews",
        filterName: "Water network",
        MapObjectsData: handlers["ViewService/FindMapObjects"]({ MapViewID: 7, SelectedFilterIDs: [filterId] }, ctx),
      },
    };
  }
  // The demo register's assets carry their related lists and documents; generated ones do not.
  const entity = (a) => {
    const found = handlers["AssetService/GetAsset"](a.AssetID, ctx);
    if (a.AssetID >= 1000) return found;
    const parameter = { ParameterObjectKey: assetKey(a.AssetID) };
    return {
      ...found,
      relatedAssetListFindResult: find({ Context: "ChildAssets", ...parameter }),
      relatedActionListFindResult: find({ Context: "ActionsRelatedToAsset", ...parameter }),
      relatedDefectListFindResult: find({ Context: "DefectsRelatedToAsset", ...parameter }),
      documentListResult: { documents: (DOCUMENTS[a.AssetID] ?? []).map((d) => documentOf(a.AssetID, d)) },
    };
  };
  for (const part of split(assets, size)) yield { ListAssetsEntityData: { ListAssetsEntityData: part.map(entity) } };
  const actions = demo.data.actions.map((a) => handlers["ActionService/GetAction"](a.ActionID, ctx));
  for (const part of split(actions, size)) yield { ListActionsEntityData: { ListActionsEntityData: part } };
  const defects = demo.data.defects.map((d) => ({
    ...handlers["DefectService/GetDefect"](d.DefectID, ctx),
    relatedActionListFindResult: find({ Context: "ActionsRelatedToDefect", ParameterObjectKey: { objectType: "ObjectType_Defect", int32Value: d.DefectID } }),
  }));
  for (const part of split(defects, size)) yield { ListDefectsEntityData: { ListDefectsEntityData: part } };
  const requests = demo.data.requests.map((r) => handlers["RequestService/GetRequest"](r.RequestID, ctx));
  for (const part of split(requests, size)) yield { ListRequestsEntityData: { ListRequestsEntityData: part } };
  yield {
    ListAllEnumerationTypeSetData: {
      EnumerationItemList: handlers["KnowledgeBaseService/DescribeEnumeration"]({ EnumerationTypeNames: ["EnumerationType_CompareOperator"] }, ctx)
        .Enumerations,
    },
  };
}

export const jobHandlers = {
  // The jobs named by `jobKeys`, and those of `jobTypes`; a key the table does not hold is
  // left out of the answer.
  "JobsService/GetJobState": (query, { demo }) => {
    const jobs = jobTable(demo).jobs;
    const keys = query.jobKeys ?? [];
    const types = query.jobTypes ?? [];
    const chosen = jobs.filter((job) => keys.some((k) => k.jobId === job.jobKey.jobId) || types.includes(job.jobKey.jobType));
    return { states: chosen.map(reportState) };
  },

  "AssetService/UpdateAsset": (changeSet, ctx) => {
    const result = changeSetHandlers["AssetService/UpdateAsset"](changeSet, ctx);
    const setting = ctx.demo.settings.jobOnSave;
    if (!setting || !result?.Accepted) return result;
    const assetId = Number(changeSet.AssetObjectKey?.int32Value ?? changeSet.AssetID ?? 0);
    const { jobKey } = addScriptedJob(ctx.demo, jobOnSaveScript(setting, assetId));
    return { ...result, JobKey: jobKey };
  },

  // A link to the document that expires when the command asks (30 days by default).
  "DocumentService/GenerateDocumentLink": (command, { address }) => {
    const id = Number(command.DocumentID ?? 0);
    const owner = Number(command.ObjectKey?.int32Value ?? 0);
    if (!(DOCUMENTS[owner] ?? []).some((d) => d.DocumentID === id)) {
      throw new ConnectError(`document with id '${id}' not found`, Code.NotFound);
    }
    const expiry = command.ExpiryDate ?? new Date(Date.now() + 30 * 86400_000).toISOString();
    return { LinkExpireTime: expiry, Link: `${address}/documents/${id}?expires=${encodeURIComponent(expiry)}` };
  },

  // The offline copy of a download job of the table; with the holdStreams setting each chunk
  // after the first waits for a release.
  "OfflineDataService/GetDownloadedData": async function* (command, ctx) {
    const job = jobTable(ctx.demo).jobs.find((j) => j.jobKey.jobId === command.JobID);
    if (!job || job.jobKey.jobType !== "JobType_DownloadOfflineData") {
      throw new ConnectError(`download job '${command.JobID ?? ""}' not found`, Code.NotFound);
    }
    // Imported here: the table of handlers.mjs includes this one.
    const { handlers } = await import("./handlers.mjs");
    let index = 0;
    for (const chunk of offlineCopy(ctx, handlers)) {
      if (index++ > 0) await ctx.hold();
      yield chunk;
    }
    // The whole copy was taken: the job has ended.
    job.steps.push(DOWNLOAD_FETCHED_STEP);
    job.at = job.steps.length - 1;
  },
};
