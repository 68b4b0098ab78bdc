// GeoPackage imports. An uploaded package is kept by its job id and read through the project's
// reader (tools/geopackage_reader, named by --geopackage-reader), which prints JSON: the tables
// of gpkg_contents with their geometry columns and column infos, and a table's geometries as WKT.
// GeoPackageImportService/GetGeoPackageDescription describes the package of a GeoPackage job
// (a column "<type>_id" of Asset, Action, Defect or Request names the table's object type and
// object ID column; SRS 4326, 3857 and 2193 are supported; the saved option of a table comes back
// as its KeyColumnOption); SetGeoPackageImportOptions keeps the options of a paused job;
// StartGeoPackageImport runs the job to Completed ("Good Batch") and adds one imported object per
// feature of each chosen table, with the feature's WKT (GET /__control/geopackage_imports).
// A job without an uploaded file (a demo job, or one made through /__control/jobs) is given the
// import tests' package, written by the reader.
import { execFile } from "node:child_process";
import { createReadStream, createWriteStream, existsSync } from "node:fs";
import { join } from "node:path";
import { pipeline } from "node:stream/promises";
import { Code, ConnectError } from "./third_party.mjs";
import { scriptedJobs } from "./job_handlers.mjs";
import { scratchFolder } from "./scratch_folders.mjs";

export const SUPPORTED_SRS = [4326, 3857, 2193];
const OBJECT_ID_COLUMNS = { asset_id: "ObjectType_Asset", action_id: "ObjectType_Action", defect_id: "ObjectType_Defect", request_id: "ObjectType_Request" };

let reader;
export function setGeoPackageReader(path) {
  reader = path;
}

// Runs the reader; answers its JSON or throws an Error with its text.
export function runGeoPackageReader(args) {
  if (!reader) return Promise.reject(new Error("the fixture server was started without --geopackage-reader"));
  return new Promise((resolve, reject) => {
    execFile(reader, args, { maxBuffer: 256 << 20 }, (error, stdout) => {
      let out;
      try {
        out = JSON.parse(stdout);
      } catch {
        return reject(new Error(error?.message ?? "the GeoPackage reader printed no JSON"));
      }
      if (out.error) return reject(new Error(out.error));
      resolve(out);
    });
  });
}

// What each state of the demo data holds: the packages by job id, the saved options, the imports.
const stores = new WeakMap();
function geoStore(demo) {
  let store = stores.get(demo.data);
  if (!store) {
    store = { files: new Map(), options: new Map(), imported: [] };
    stores.set(demo.data, store);
  }
  return store;
}

export function geoPackageImports(demo) {
  const store = geoStore(demo);
  return { imported: store.imported, options: Object.fromEntries(store.options) };
}

// Keeps the bytes [start, end) of `raw` as the package of a job; answers null, or the reader's
// fault with the file's path replaced by the name the user chose.
export async function keepGeoPackage(demo, dir, raw, start, end, userFilename) {
  const path = join(dir, `package-${Date.now()}-${Math.random().toString(16).slice(2)}.gpkg`);
  if (end > start) await pipeline(createReadStream(raw, { start, end: end - 1 }), createWriteStream(path));
  else await pipeline(async function* () {}, createWriteStream(path));
  if (!reader) return { path }; // read when described
  try {
    await runGeoPackageReader(["describe", path]);
  } catch (e) {
    return { error: e.message.split(path).join(userFilename || "the GeoPackage") };
  }
  return { path };
}

export function recordGeoPackage(demo, jobId, path, userFilename) {
  geoStore(demo).files.set(jobId, { path, userFilename });
}

function geoPackageJob(demo, jobId) {
  const job = scriptedJobs(demo).find((j) => j.jobKey.jobId === jobId && j.jobKey.jobType === "JobType_GeoPackageImport");
  if (!job) throw new ConnectError(`no GeoPackage import job ${jobId}`, Code.NotFound);
  return job;
}

const statusOf = (job) => job.steps[Math.min(Math.max(job.at - 1, 0), job.steps.length - 1)].status;

async function packageOf(demo, jobId, dir) {
  const store = geoStore(demo);
  let file = store.files.get(jobId);
  if (!file || !existsSync(file.path)) {
    const job = geoPackageJob(demo, jobId);
    const path = join(dir, `demo-${jobId.replace(/[^A-Za-z0-9_-]/g, "_")}.gpkg`);
    await runGeoPackageReader(["write-test", path]);
    file = { path, userFilename: job.creationDetails?.geopackageImport?.userFilename ?? "demo.gpkg" };
    store.files.set(jobId, file);
  }
  return file;
}

// Where the packages of a fixture's jobs without an upload are written, removed with the
// fixture or when the server ends (lib/scratch_folders.mjs).
const packageFolders = new WeakMap(); // demo organisation -> folder
function packagesDir(demo) {
  let dir = packageFolders.get(demo);
  if (!dir) packageFolders.set(demo, (dir = scratchFolder(demo, "miravolt-geopackages-")));
  return dir;
}

async function describePackage(demo, jobId) {
  const file = await packageOf(demo, jobId, packagesDir(demo));
  try {
    return { file, ...(await runGeoPackageReader(["describe", file.path])) };
  } catch (e) {
    throw new ConnectError(e.message.split(file.path).join(file.userFilename), Code.InvalidArgument);
  }
}

function tableDescription(table, option) {
  const column = (c) => ({ tableName: table.tableName, columnName: c.columnName, dataType: c.dataType, primaryKey: c.primaryKey });
  const objectIdColumn = table.columns.find((c) => OBJECT_ID_COLUMNS[c.columnName.toLowerCase()]);
  const geometry = table.geometryColumn;
  const lastChange = Number.isNaN(Date.parse(table.lastChange)) ? undefined : new Date(table.lastChange).toISOString();
  const description = {
    TableName: table.tableName,
    ObjectType: objectIdColumn ? OBJECT_ID_COLUMNS[objectIdColumn.columnName.toLowerCase()] : "ObjectType_None",
    GeometryColumn: geometry ? { tableName: table.tableName, ...geometry } : { tableName: table.tableName, srsId: 0 },
    Contents: { tableName: table.tableName, dataType: table.dataType, identifier: table.identifier, description: table.description, srsId: table.srsId,
      ...(lastChange ? { lastChange } : {}),
      ...Object.fromEntries(["minX", "minY", "maxX", "maxY"].filter((k) => table[k] !== null).map((k) => [k, table[k]])) },
    GeometryColumns: geometry ? [{ tableName: table.tableName, ...geometry }] : [],
    ColumnInfos: table.columns.map(column),
    SrsSupported: Boolean(geometry) && SUPPORTED_SRS.includes(geometry.srsId),
  };
  if (objectIdColumn) description.ObjectIDColumn = column(objectIdColumn);
  if (option) description.KeyColumnOption = option;
  return description;
}

async function getDescription(request, { demo }) {
  const jobId = String(request.JobID ?? "");
  geoPackageJob(demo, jobId);
  const { tables } = await describePackage(demo, jobId);
  const options = geoStore(demo).options.get(jobId) ?? [];
  return { Tables: tables.map((t) => tableDescription(t, options.find((o) => o.TableName === t.tableName))) };
}

function requirePaused(job) {
  if (job.started || statusOf(job) !== "JobStatus_Paused")
    throw new ConnectError(`the GeoPackage import job ${job.jobKey.jobId} is not paused`, Code.FailedPrecondition);
}

function setOptions(command, { demo }) {
  const jobId = String(command.JobID ?? "");
  requirePaused(geoPackageJob(demo, jobId));
  const options = command.GeoPackageTableDescriptionOptions?.ColumnOptions ?? [];
  for (const o of options)
    if (!o.TableName || !o.ColumnName || !o.ObjectType || o.ObjectType === "ObjectType_None")
      throw new ConnectError(`the option of table ${o.TableName ?? ""} names no column or no object type`, Code.InvalidArgument);
  geoStore(demo).options.set(jobId, options);
  return {};
}

async function startImport(command, { demo }) {
  const jobId = String(command.JobID ?? "");
  const job = geoPackageJob(demo, jobId);
  requirePaused(job);
  const store = geoStore(demo);
  const { file, tables } = await describePackage(demo, jobId);
  const options = store.options.get(jobId) ?? [];
  const chosen = [];
  for (const table of tables) {
    const description = tableDescription(table, options.find((o) => o.TableName === table.tableName));
    if (!description.SrsSupported) continue;
    const option = description.KeyColumnOption ??
      (description.ObjectIDColumn ? { TableName: table.tableName, ColumnName: description.ObjectIDColumn.columnName, ObjectType: description.ObjectType } : null);
    if (option) chosen.push(option);
  }
  let count = 0;
  for (const option of chosen) {
    const { wkt } = await runGeoPackageReader(["features", file.path, option.TableName]).catch((e) => {
      throw new ConnectError(e.message.split(file.path).join(file.userFilename), Code.InvalidArgument);
    });
    wkt.forEach((text, index) => store.imported.push({ jobId, tableName: option.TableName, objectType: option.ObjectType, keyColumn: option.ColumnName, feature: index + 1, wkt: text }));
    count += wkt.length;
  }
  const done = { status: "JobStatus_Completed", totalWork: Math.max(count, 1), workDone: Math.max(count, 1), statusDescription: "Good Batch", lastUpdated: new Date().toISOString(), result: { empty: {} } };
  job.steps.push({ status: "JobStatus_Processing", totalWork: Math.max(count, 1), workDone: 0, statusDescription: "Importing" }, done);
  job.at = job.steps.length - 2;
  job.started = true;
  return {};
}

export const geoPackageHandlers = {
  "GeoPackageImportService/GetGeoPackageDescription": getDescription,
  "GeoPackageImportService/SetGeoPackageImportOptions": setOptions,
  "GeoPackageImportService/StartGeoPackageImport": startImport,
};
