// Offline downloads: OfflineDataService/SaveQueryResultsToFileForOffline adds a download job to
// the job table of job_handlers.mjs (processing with rising work for three polls, then sync
// pending with "Download Completed"), DeleteDownloadOfflineLongProcess removes one, and
// ViewService/Find lists the defects, requests and asset inspections so that every context a
// download can start from counts its records. `POST /api/import/download/error_csv/<job id>`
// (REST, API token) answers a job's rejected rows as CSV text, 404 for a job the table does
// not hold. Merged into the table of handlers.mjs; the REST path is served by rest.mjs.
import { Code, ConnectError } from "./third_party.mjs";
import { importErrorList } from "./import_upload_handlers.mjs";
import { addScriptedJob, scriptedJobs } from "./job_handlers.mjs";
import { financialHandlers } from "./financial_handlers.mjs";
import { RECORD_OBJECTS } from "./record_demo.mjs";
import { bearerToken } from "./api.mjs";

const baseFind = financialHandlers["ViewService/Find"];

export const ERROR_CSV_PREFIX = "/api/import/download/error_csv/";

// The steps of a download job: three polls of rising work, then the data waits for the client.
export const DOWNLOAD_STEPS = [
  { status: "JobStatus_Processing", totalWork: 1, workDone: 0.25, statusDescription: "Preparing the data" },
  { status: "JobStatus_Processing", totalWork: 1, workDone: 0.5, statusDescription: "Preparing the data" },
  { status: "JobStatus_Processing", totalWork: 1, workDone: 0.75, statusDescription: "Preparing the data" },
  { status: "JobStatus_SyncPending", totalWork: 1, workDone: 1, statusDescription: "Download Completed" },
];

// The rejected rows every job of the table answers.
export const DEMO_ERROR_CSV = 'Row,Object,Error\r\n1,Asset 9,"Asset 9 has no geometry"\r\n';

// A record set of ID and title columns over [id, title] rows of `objectType`.
function listOf(objectType, rows) {
  return {
    RecordSet: {
      columns: [
        { alias: "ID", caption: "ID", valueType: "ValueType_Int32", identity: true, index: 0, relation: { path: "ID", objectType } },
        { alias: "__TITLE", caption: "Title", valueType: "ValueType_String", index: 1 },
      ],
      rows: rows.map(([id, title]) => ({ columns: [{ objectKeyValue: { objectType, int32Value: id } }, { stringValue: title }] })),
      count: rows.length,
      totalCount: rows.length,
    },
  };
}

function downloadContextList(demo, context) {
  switch (context) {
    case "Defects":
      return listOf("ObjectType_Defect", demo.data.defects.map((d) => [d.DefectID, d.Description]));
    case "Requests":
      return listOf("ObjectType_Request", demo.data.requests.map((r) => [r.RequestID, r.Description]));
    case "Asset Inspections":
    case "AssetInspections":
      return listOf(
        "ObjectType_AssetInspection",
        Object.values(RECORD_OBJECTS["AssetInspectionService/GetAssetInspection"]).map((i) => [i.AssetInspectionID, `Inspection of asset ${i.AssetID}`]),
      );
    default:
      return undefined;
  }
}

export const offlineDownloadHandlers = {
  "OfflineDataService/SaveQueryResultsToFileForOffline": (command, { demo, user }) => {
    const context = command.Context ?? "";
    const { jobKey } = addScriptedJob(demo, {
      jobType: "JobType_DownloadOfflineData",
      title: `Offline data of ${context || "the map view"}`,
      creationDetails: {
        created: new Date().toISOString(),
        createdBy: user?.databaseUser ?? "",
        downloadOfflineDataCommand: structuredClone(command),
      },
      steps: DOWNLOAD_STEPS,
    });
    return { jobKey };
  },

  "OfflineDataService/DeleteDownloadOfflineLongProcess": (command, { demo }) => {
    const jobs = scriptedJobs(demo);
    const at = jobs.findIndex((j) => j.jobKey.jobId === command.JobID && j.jobKey.jobType === "JobType_DownloadOfflineData");
    if (at < 0) throw new ConnectError(`download job '${command.JobID ?? ""}' not found`, Code.NotFound);
    jobs.splice(at, 1);
    return {};
  },

  // The setting `findTotalCounts` ({context: count}) stands in for larger registers: the
  // totalCount of that context's answers.
  "ViewService/Find": (query, context) => {
    // The lists the other handlers know come from them; the download's own only where they
    // know none.
    let found;
    try {
      found = baseFind(query, context);
    } catch (e) {
      found = downloadContextList(context.demo, query.Context);
      if (!found) throw e;
    }
    const total = (context.demo.settings.findTotalCounts ?? {})[query.Context ?? ""];
    if (total !== undefined && found?.RecordSet) found.RecordSet.totalCount = total;
    return found;
  },
};

// POST <prefix><job id>: the job's rejected rows as CSV; 401 without an API token, 404 for a
// job the table does not hold.
export function serveErrorCsv(fixture, req, res, path) {
  if (!fixture.apiSession(bearerToken(req.headers.authorization))) {
    res.writeHead(401, { "content-type": "text/plain; charset=utf-8" });
    return res.end("invalid access token");
  }
  const jobId = decodeURIComponent(path.slice(ERROR_CSV_PREFIX.length));
  if (!scriptedJobs(fixture.demo).some((j) => j.jobKey.jobId === jobId)) {
    res.writeHead(404, "Not Found", { "content-type": "text/plain; charset=utf-8" });
    return res.end(`no job ${jobId}`);
  }
  res.writeHead(200, { "content-type": "text/csv; charset=utf-8" });
  return res.end(importErrorList(fixture.demo, jobId) ?? DEMO_ERROR_CSV);
}
