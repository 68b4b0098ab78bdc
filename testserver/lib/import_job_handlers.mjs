// Import jobs: the deletions of CSV, GeoPackage, geo-update, retire-assets and document imports
// from the job table of job_handlers.mjs (each removes a job of its own type, NotFound for any
// other), and the demo organisation's import jobs that POST /__control/import_jobs adds to the
// table (every status a job card shows). Their rejected rows are the error list every job of the
// table answers (offline_download_handlers.mjs). Merged into the table of handlers.mjs.
import { Code, ConnectError } from "./third_party.mjs";
import { addScriptedJob, scriptedJobs } from "./job_handlers.mjs";

export const OUTPUT_TO_CSV = "Use the 'Output to CSV' task to see the errors";

function deletion(jobType) {
  return (command, { demo }) => {
    const jobs = scriptedJobs(demo);
    const at = jobs.findIndex((j) => j.jobKey.jobId === command.JobID && j.jobKey.jobType === jobType);
    if (at < 0) throw new ConnectError(`import job '${command.JobID ?? ""}' not found`, Code.NotFound);
    jobs.splice(at, 1);
    return {};
  };
}

export const importJobHandlers = {
  "CsvImportService/DeleteCsvImport": deletion("JobType_CsvImport"),
  "GeoPackageImportService/DeleteGeoPackageImport": deletion("JobType_GeoPackageImport"),
  "GeoPackageImportService/DeleteGeoUpdate": deletion("JobType_GeoUpdate"),
  "AssetService/DeleteRetireAssetsImport": deletion("JobType_RetireAssets"),
  "DocumentService/DeleteImportDocument": deletion("JobType_ImportDocuments"),
};

const csv = (importType, userFilename) => ({ csvImport: { importType, filename: `stored/${userFilename}`, userFilename } });
const created = (iso) => ({ created: iso, createdBy: "JDOE" });
const failed = (text) => ({ error: { error: text } });

// The demo import jobs, oldest last.
export const DEMO_IMPORT_JOBS = [
  {
    jobId: "csv-42", jobType: "JobType_CsvImport", title: "Asset import",
    creationDetails: { ...created("2024-03-05T09:00:00Z"), ...csv("Asset", "assets.csv") },
    steps: [{ status: "JobStatus_CompletedWithError", totalWork: 10, workDone: 10, statusDescription: "Rows rejected",
      lastUpdated: "2024-03-05T09:05:00Z", result: failed(`3 rows were rejected. ${OUTPUT_TO_CSV}`) }],
  },
  {
    jobId: "csv-43", jobType: "JobType_CsvImport", title: "Defect import",
    creationDetails: { ...created("2024-03-04T09:00:00Z"), ...csv("Defect", "defects.csv") },
    steps: [{ status: "JobStatus_Paused", totalWork: 1, workDone: 0.12345, statusDescription: "Waiting" }],
  },
  {
    jobId: "gpkg-7", jobType: "JobType_GeoPackageImport", title: "Network import",
    creationDetails: { ...created("2024-03-03T09:00:00Z"), geopackageImport: { filename: "stored/network.gpkg", userFilename: "network.gpkg" } },
    steps: [{ status: "JobStatus_Paused", totalWork: 1, workDone: 0, statusDescription: "Choose the tables" }],
  },
  {
    jobId: "geo-8", jobType: "JobType_GeoUpdate", title: "Geometry update",
    creationDetails: { ...created("2024-03-02T09:00:00Z"), geoupdate: { XDontStart: false, Overwrite: true } },
    steps: [{ status: "JobStatus_Queued", totalWork: 0, workDone: 0, statusDescription: "Queued" }],
  },
  {
    jobId: "retire-9", jobType: "JobType_RetireAssets", title: "Retire assets",
    creationDetails: { ...created("2024-03-01T09:00:00Z"), retireAsset: { filename: "stored/retire.csv" } },
    steps: [{ status: "JobStatus_Invalid", totalWork: 4, workDone: 1, statusDescription: "Bad file", result: failed("The file has no AssetID column") }],
  },
  {
    jobId: "docs-10", jobType: "JobType_ImportDocuments", title: "Document import",
    creationDetails: { ...created("2024-02-29T09:00:00Z"), importDocument: {} },
    steps: [{ status: "JobStatus_SyncPending", totalWork: 5, workDone: 4, statusDescription: "Syncing" }],
  },
  {
    jobId: "csv-44", jobType: "JobType_CsvImport", title: "Request import",
    creationDetails: { ...created("2024-02-28T09:00:00Z"), ...csv("Request", "requests.csv") },
    steps: [{ status: "JobStatus_Completed", totalWork: 2, workDone: 2, statusDescription: "Good Batch", lastUpdated: "2024-02-28T09:01:00Z" }],
  },
];

export function addDemoImportJobs(demo) {
  return DEMO_IMPORT_JOBS.map((job) => addScriptedJob(demo, job));
}
