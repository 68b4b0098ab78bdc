// The uploads that start import jobs. POST /api/import/add/<type>, /api/assets/retire_assets and
// /api/geo/add_geo_package take a multipart form of the one field "file" (the bearer token of an
// API session checked), keep the file and answer the new job's id as a JSON string; the job joins
// the table of job_handlers.mjs. A CSV of assets is read with a small RFC 4180 reader: each row
// whose AssetID names a demo asset writes its other columns into the asset's record, every other
// row (and every row of another type) is rejected; a job with rejected rows ends with an error
// naming the 'Output to CSV' task, and its rejected rows are its error list
// (/api/import/download/error_csv/<id>). A retire-assets CSV makes a retire-assets job that
// completes; a GeoPackage a Paused GeoPackage job. DocumentService/AddNewDocumentImport checks
// that every message carries the file name and keeps the joined bytes' size and SHA-256.
//
// The journal names the calls "POST <path>" with the part's field, file name, content type and
// size. Faults by the path: httpStatus (answers `status` with `message`, the reason phrase
// `reason`), delay and the raw kinds. GET /__control/import_uploads lists what was received.
import { createHash, randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import { unlink } from "node:fs/promises";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { Code, ConnectError } from "./third_party.mjs";
import { applyRawFault, bearerToken } from "./api.mjs";
import { RAW_KINDS } from "./calls.mjs";
import { drain, readOnePart, receive } from "./document_uploads.mjs";
import { addScriptedJob } from "./job_handlers.mjs";
import { OUTPUT_TO_CSV } from "./import_job_handlers.mjs";
import { keepGeoPackage, recordGeoPackage } from "./geopackage_handlers.mjs";
import { removeScratchFolder, scratchFolder } from "./scratch_folders.mjs";

const CSV_PREFIX = "/api/import/add/";
const RETIRE_PATH = "/api/assets/retire_assets";
const GEOPACKAGE_PATH = "/api/geo/add_geo_package";

export const isImportUploadPath = (path) => path.startsWith(CSV_PREFIX) || path === RETIRE_PATH || path === GEOPACKAGE_PATH;

// What each state of the demo data received: its folder, the uploads, the error lists by job id.
// A fixture's folder goes with its next state of the data, with the fixture and with the
// process (lib/scratch_folders.mjs), as the uploads' and the GeoPackages' do.
const stores = new WeakMap();
const lastStores = new WeakMap(); // demo organisation -> its last store
function importStore(demo) {
  let store = stores.get(demo.data);
  if (!store) {
    const last = lastStores.get(demo);
    if (last) removeScratchFolder(demo, last.dir);
    store = { dir: scratchFolder(demo, "miravolt-imports-"), uploads: [], documents: [], errorLists: new Map(), next: 1 };
    stores.set(demo.data, store);
    lastStores.set(demo, store);
  }
  return store;
}

export function importUploads(demo) {
  const store = importStore(demo);
  return { uploads: store.uploads, documents: store.documents };
}

// The rejected rows of an uploaded CSV's job; none for any other job.
export function importErrorList(demo, jobId) {
  return importStore(demo).errorLists.get(jobId);
}

// RFC 4180: fields split at commas, quoted fields with doubled quotes, commas and line breaks
// inside, records ended by CRLF or LF; a last empty line is no record.
export function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = "";
  let quoted = false;
  let i = 0;
  const endField = () => {
    row.push(field);
    field = "";
  };
  const endRow = () => {
    endField();
    rows.push(row);
    row = [];
  };
  while (i < text.length) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        field += '"';
        i += 2;
        continue;
      }
      if (c === '"') quoted = false;
      else field += c;
      i += 1;
      continue;
    }
    if (c === '"' && field === "") quoted = true;
    else if (c === ",") endField();
    else if (c === "\r" && text[i + 1] === "\n") {
      endRow();
      i += 1;
    } else if (c === "\n") endRow();
    else field += c;
    i += 1;
  }
  if (field !== "" || row.length > 0) endRow();
  return rows;
}

function csvField(text) {
  const value = String(text ?? "");
  return /[",\r\n]/.test(value) ? `"${value.replace(/"/g, '""')}"` : value;
}

function csvLine(fields) {
  return fields.map(csvField).join(",") + "\r\n";
}

// Applies an asset CSV to the demo assets; answers the rejected rows with their reasons.
function applyCsv(demo, importType, text) {
  const [header = [], ...rows] = parseCsv(text.replace(/^\uFEFF/, ""));
  const rejected = [];
  let updated = 0;
  rows.forEach((fields, index) => {
    const values = Object.fromEntries(header.map((name, at) => [name.trim(), fields[at] ?? ""]));
    const reject = (reason) => rejected.push({ row: index + 1, fields, reason });
    if (importType !== "Asset") return reject(`${importType} rows are not imported by the fixture`);
    const asset = demo.assets.get(Number(values.AssetID));
    if (!/^\d+$/.test(String(values.AssetID ?? "").trim()) || !asset) return reject(`no asset ${values.AssetID ?? ""}`);
    for (const [name, value] of Object.entries(values)) if (name !== "AssetID" && name !== "") asset.Record[name] = value;
    updated += 1;
  });
  const errorCsv = csvLine(["Row", ...header, "Error"]) + rejected.map((r) => csvLine([r.row, ...r.fields, r.reason])).join("");
  return { updated, rejected, errorCsv };
}

const now = () => new Date().toISOString();

function newJob(demo, store, script) {
  const jobId = `${script.prefix}-${store.next++}`;
  addScriptedJob(demo, { jobId, jobType: script.jobType, title: script.title, creationDetails: { created: now(), createdBy: "JDOE", ...script.details }, steps: script.steps });
  return jobId;
}

// A reason phrase holds visible ASCII and blanks only.
const reasonPhrase = (text) => text.replace(/[^\x20-\x7E]/g, "?").slice(0, 300);

function answer(res, status, body, reason) {
  const text = JSON.stringify(body);
  const headers = { "content-type": "application/json; charset=utf-8", "content-length": String(Buffer.byteLength(text)) };
  if (reason) res.writeHead(status, reason, headers);
  else res.writeHead(status, headers);
  res.end(text);
}

export async function serveImportUpload(fixture, req, res, url) {
  const path = url.pathname;
  const fault = fixture.faults.take(path);
  fixture.journal.add({
    method: `${req.method} ${path}`,
    transport: "http",
    metadata: Object.fromEntries(Object.entries(req.headers).filter(([k]) => !k.startsWith(":"))),
    request: { path },
    fault: fault?.kind,
  });
  const entry = fixture.journal.entries.at(-1);
  if (fault && RAW_KINDS.has(fault.kind)) return applyRawFault(req, res, fault, "application/json");
  if (fault?.kind === "delay") await sleep(fault.delayMs);
  if (fault?.kind === "httpStatus") {
    await drain(req);
    return answer(res, fault.status, fault.message ?? "", fault.reason);
  }
  if (req.method !== "POST") return drain(req).then(() => answer(res, 405, { error: "POST only" }, "Method Not Allowed"));
  if (!fixture.apiSession(bearerToken(req.headers.authorization)))
    return drain(req).then(() => answer(res, 401, { error: "invalid_token" }, "Unauthorized"));
  const boundary = /boundary="?([^";]+)"?/i.exec(String(req.headers["content-type"] ?? ""))?.[1];
  if (!String(req.headers["content-type"]).toLowerCase().startsWith("multipart/form-data") || !boundary)
    return drain(req).then(() => answer(res, 400, { error: "multipart/form-data expected" }, "Bad Request"));
  const demo = fixture.demo;
  const store = importStore(demo);
  const raw = join(store.dir, `upload-${randomBytes(6).toString("hex")}`);
  const total = await receive(req, raw);
  const part = await readOnePart(raw, total, boundary, "file");
  if (part.error) {
    await unlink(raw);
    return answer(res, 400, { error: part.error }, "Bad Request");
  }
  const bytes = part.end - part.start;
  Object.assign(entry.request, { field: part.name, filename: part.filename, contentType: part.contentType, bytes });
  const userFilename = part.filename ?? "";
  const stored = `stored/${userFilename}`;
  let jobId;
  if (path === GEOPACKAGE_PATH) {
    // The package is read as the server would: a file that is no GeoPackage is refused with
    // the reader's words, naming the file.
    const kept = await keepGeoPackage(demo, store.dir, raw, part.start, part.end, userFilename);
    if (kept.error) {
      await unlink(raw);
      return answer(res, 400, { error: kept.error }, reasonPhrase(kept.error));
    }
    jobId = newJob(demo, store, {
      prefix: "gpkg", jobType: "JobType_GeoPackageImport", title: `GeoPackage import of ${userFilename}`,
      details: { geopackageImport: { filename: stored, userFilename } },
      steps: [{ status: "JobStatus_Paused", totalWork: 1, workDone: 0, statusDescription: "Choose the tables" }],
    });
    recordGeoPackage(demo, jobId, kept.path, userFilename);
  } else {
    // The CSVs are small: read whole from the part's place in the file.
    const text = readFileSync(raw).subarray(part.start, part.end).toString("utf8");
    if (path === RETIRE_PATH) {
      const rows = Math.max(0, parseCsv(text).length - 1);
      jobId = newJob(demo, store, {
        prefix: "retire", jobType: "JobType_RetireAssets", title: "Retire assets",
        details: { retireAsset: { filename: stored } },
        steps: [
          { status: "JobStatus_Processing", totalWork: rows, workDone: 0, statusDescription: "Retiring" },
          { status: "JobStatus_Completed", totalWork: rows, workDone: rows, statusDescription: "Retired", lastUpdated: now() },
        ],
      });
    } else {
      const importType = decodeURIComponent(path.slice(CSV_PREFIX.length));
      const outcome = applyCsv(demo, importType, text);
      const rows = outcome.updated + outcome.rejected.length;
      const end = outcome.rejected.length
        ? { status: "JobStatus_CompletedWithError", statusDescription: "Rows rejected", result: { error: { error: `${outcome.rejected.length} ${outcome.rejected.length === 1 ? "row was" : "rows were"} rejected. ${OUTPUT_TO_CSV}` } } }
        : { status: "JobStatus_Completed", statusDescription: "Imported" };
      jobId = newJob(demo, store, {
        prefix: "csv", jobType: "JobType_CsvImport", title: `${importType} import`,
        details: { csvImport: { importType, filename: stored, userFilename } },
        steps: [
          { status: "JobStatus_Processing", totalWork: rows, workDone: 0, statusDescription: "Importing" },
          { totalWork: rows, workDone: rows, lastUpdated: now(), ...end },
        ],
      });
      if (outcome.rejected.length) store.errorLists.set(jobId, outcome.errorCsv);
    }
  }
  await unlink(raw);
  store.uploads.push({ path, jobId, field: part.name, filename: userFilename, contentType: part.contentType, bytes });
  return answer(res, 200, jobId);
}

function addNewDocumentImport(messages, { demo }) {
  const store = importStore(demo);
  const hash = createHash("sha256");
  let bytes = 0;
  let filename;
  messages.forEach((message, index) => {
    if (!message.filename) throw new ConnectError(`message ${index + 1} carries no file name`, Code.InvalidArgument);
    if (filename !== undefined && message.filename !== filename)
      throw new ConnectError(`message ${index + 1} names another file`, Code.InvalidArgument);
    filename = message.filename;
    const chunk = Buffer.from(message.chunk ?? "", "base64");
    hash.update(chunk);
    bytes += chunk.length;
  });
  const jobId = newJob(demo, store, {
    prefix: "docs", jobType: "JobType_ImportDocuments", title: `Document import of ${filename ?? ""}`,
    details: { importDocument: { filename: filename ?? "" } },
    steps: [{ status: "JobStatus_Queued", totalWork: 1, workDone: 0, statusDescription: "Queued" }],
  });
  store.documents.push({ jobId, filename: filename ?? "", messages: messages.length, bytes, sha256: hash.digest("hex") });
  return { jobId };
}

export const importUploadHandlers = {
  "DocumentService/AddNewDocumentImport": addNewDocumentImport,
};
