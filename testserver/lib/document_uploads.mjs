// The upload side of documents. DocumentService/AddDocument registers a document with
// UploadStatus Uploading and answers where its file goes, by the setting documentUploadTarget:
//   "api" (default): POST /uploads/<id> on the API server itself;
//   "other-host": the same POST, addressed as http://localhost:<port> (another authority);
//   "blob": PUT to a blob path on http://localhost:<port>, signed with "?sv=…&sr=b&sig=…".
// The multipart endpoint takes one form field "document"; the blob endpoint takes Put Block
// (comp=block&blockid=…), Put Block List (comp=blocklist, checked against
// x-ms-blob-content-md5) and a whole Put Blob. A committed file becomes the document's content
// (UploadStatus Completed), which GET /download/document then serves. Bodies are streamed to
// files in a folder of the process, which a reset empties.
//
// The journal names the calls "POST /uploads" and "PUT /blobs". Faults, by "/uploads", "/blobs"
// (Put Blob), "/blobs?comp=block" and "/blobs?comp=blocklist": httpStatus (answers `status` with `message` as
// its body, after reading the request), delay, and the raw kinds (drop, http502, …).
import { createHash, randomBytes } from "node:crypto";
import { createReadStream, createWriteStream } from "node:fs";
import { open, unlink } from "node:fs/promises";
import { join } from "node:path";
import { pipeline } from "node:stream/promises";
import { setTimeout as sleep } from "node:timers/promises";
import { Worker } from "node:worker_threads";
import { Code, ConnectError } from "./third_party.mjs";
import { DOCUMENTS } from "./record_demo.mjs";
import { withChangedDescriptions } from "./document_descriptions.mjs";
import { nextId } from "./change_set_handlers.mjs";
import { applyRawFault, bearerToken } from "./api.mjs";
import { RAW_KINDS } from "./calls.mjs";
import { removeScratchFolder, scratchFolder } from "./scratch_folders.mjs";

export const UPLOAD_PREFIX = "/uploads/";
export const BLOB_PREFIX = "/blobs/";
const STORAGE_VERSION = "2020-10-02";
const MAX_BLOCK_LIST = 1 << 20;

// One folder per fixture and demo data set: a reset (new data) empties the fixture's previous one.
const blobFolders = new WeakMap(); // demo organisation -> { data, dir }
function blobFolder(demo) {
  let store = blobFolders.get(demo);
  if (store?.data !== demo.data) {
    if (store) removeScratchFolder(demo, store.dir);
    store = { data: demo.data, dir: scratchFolder(demo, "miravolt-uploads-") };
    blobFolders.set(demo, store);
  }
  return store.dir;
}

function uploads(demo) {
  demo.data.uploads ??= { blobs: new Map(), contents: new Map() };
  return demo.data.uploads;
}

const keyText = (key) => `${key?.objectType ?? ""}:${key?.int32Value ?? key?.stringValue ?? ""}`;
const seconds = (time) => (time ? Math.floor(Date.parse(time) / 1000) : undefined);

function otherHost(address) {
  const url = new URL(address);
  url.hostname = "localhost";
  return url.origin;
}

// Registers a document on its owner (demo.data.addedDocuments, newest last) and answers where to
// upload its file. A document needs an owner and a description.
export function addDocument(command, { demo, address, user }) {
  if (!command.ObjectKey?.objectType || command.ObjectKey.objectType === "ObjectType_None")
    throw new ConnectError("a document needs an owner", Code.InvalidArgument);
  if (!String(command.DocumentDescription ?? "").trim())
    throw new ConnectError("No document description was set", Code.InvalidArgument);
  const id = nextId(demo, "ObjectType_Document");
  const document = {
    ObjectKey: structuredClone(command.ObjectKey),
    DocumentID: id,
    DocumentDescription: command.DocumentDescription,
    ContentType: command.ContentType ?? "",
    ContentLength: command.ContentLength ?? "0",
    UploadStatus: command.LinkExistingDocument ? "UploadStatus_Completed" : "UploadStatus_Uploading",
    ...(command.CreateTime ? { CreateTime: command.CreateTime } : {}),
    // The author, as the server records it from the caller's token.
    CreatedBy: user?.databaseUser ?? "",
  };
  demo.data.addedDocuments.push({ ...structuredClone(document), LinkExistingDocument: Boolean(command.LinkExistingDocument), Address: command.Address ?? "" });
  const target = demo.settings.documentUploadTarget ?? "api";
  const ticket = randomBytes(12).toString("hex");
  if (target === "blob") {
    const path = `${BLOB_PREFIX}documents/${id}-${String(command.Address ?? "file").replace(/[^A-Za-z0-9._-]/g, "_")}`;
    const sig = randomBytes(18).toString("base64");
    uploads(demo).blobs.set(path, { documentId: id, sig, blocks: new Map(), chain: newChain() });
    return {
      Document: document,
      UploadUri: `${otherHost(address)}${path}?sv=${STORAGE_VERSION}&sr=b&sig=${encodeURIComponent(sig)}`,
      UploadMethod: "PUT",
      UploadHeaders: { "x-ms-blob-type": "BlockBlob", "x-ms-meta-documentid": String(id) },
    };
  }
  uploads(demo).blobs.set(`${UPLOAD_PREFIX}${id}`, { documentId: id, ticket });
  return {
    Document: document,
    UploadUri: `${target === "other-host" ? otherHost(address) : address}${UPLOAD_PREFIX}${id}`,
    UploadMethod: "POST",
    UploadHeaders: { "X-Upload-Ticket": ticket },
  };
}

// The demo documents of the owner and those added to it, filtered as the query asks. With the
// setting documentsAcrossOwners, the added documents of every owner are answered, as a server
// that lists the documents of related objects does.
export function getDocuments(query, { demo }) {
  const owner = keyText(query.ObjectKey);
  const assetId = query.ObjectKey?.objectType === "ObjectType_Asset" ? Number(query.ObjectKey.int32Value ?? 0) : -1;
  const added = demo.data.addedDocuments
    .filter((d) => demo.settings.documentsAcrossOwners || keyText(d.ObjectKey) === owner)
    .map(({ LinkExistingDocument, Address, ...d }) => d);
  const times = (query.WithCreateTimes ?? []).map(seconds);
  const ids = query.WithDocumentIDs ?? [];
  const statuses = query.WithUploadStatus ?? [];
  const documents = [...structuredClone(DOCUMENTS[assetId] ?? []), ...structuredClone(added)].filter(
    (d) =>
      (times.length === 0 || times.includes(seconds(d.CreateTime))) &&
      (ids.length === 0 || ids.includes(d.DocumentID)) &&
      (statuses.length === 0 || statuses.includes(d.UploadStatus ?? "UploadStatus_NotStarted")),
  );
  return { documents: withChangedDescriptions(demo, documents) };
}

// Removes an added document; the demo documents stay.
export function removeDocument(command, { demo }) {
  const at = demo.data.addedDocuments.findIndex(
    (d) => keyText(d.ObjectKey) === keyText(command.ObjectKey) && d.DocumentID === command.DocumentID,
  );
  if (at < 0) throw new ConnectError(`Document with id '${command.DocumentID ?? 0}' not found`, Code.NotFound);
  const [removed] = demo.data.addedDocuments.splice(at, 1);
  uploads(demo).contents.delete(removed.DocumentID);
  return {};
}

export const documentUploadHandlers = {
  "DocumentService/AddDocument": addDocument,
  "DocumentService/GetDocuments": getDocuments,
  "DocumentService/RemoveDocument": removeDocument,
};

// What an upload committed for the document of `objectType` ("Asset") and ids: its files, to be
// read in order, and its length; none without one.
export function uploadedContent(demo, objectType, ownerId, documentId) {
  const document = demo.data.addedDocuments.find(
    (d) => d.DocumentID === documentId && d.ObjectKey?.objectType === `ObjectType_${objectType}` && Number(d.ObjectKey.int32Value) === ownerId,
  );
  const content = document && uploads(demo).contents.get(documentId);
  return content ? { ...content, contentType: document.ContentType } : undefined;
}

export const isUploadPath = (path) => path.startsWith(UPLOAD_PREFIX) || path.startsWith(BLOB_PREFIX);

function answer(res, status, body, type = "application/json; charset=utf-8") {
  if (body === undefined) {
    res.writeHead(status, { "content-length": "0" });
    return res.end();
  }
  const text = typeof body === "string" ? body : JSON.stringify(body);
  res.writeHead(status, { "content-type": type, "content-length": String(Buffer.byteLength(text)) });
  res.end(text);
}

function storageError(res, status, code, message) {
  answer(res, status, `<?xml version="1.0" encoding="utf-8"?><Error><Code>${code}</Code><Message>${message}</Message></Error>`, "application/xml");
}

// Reads the request's body into nothing, so that an early answer does not cut off the sender.
export async function drain(req) {
  for await (const _ of req);
}

async function readLimited(req, limit) {
  const chunks = [];
  let length = 0;
  for await (const chunk of req) {
    length += chunk.length;
    if (length > limit) throw new Error(`the body exceeds ${limit} bytes`);
    chunks.push(chunk);
  }
  return Buffer.concat(chunks);
}

// Streams the body into `path`; answers its length.
export async function receive(req, path) {
  let length = 0;
  req.on("data", (chunk) => (length += chunk.length));
  await pipeline(req, createWriteStream(path));
  return length;
}

function complete(fixture, documentId, files, length) {
  const document = fixture.demo.data.addedDocuments.find((d) => d.DocumentID === documentId);
  if (document) {
    document.UploadStatus = "UploadStatus_Completed";
    document.ContentLength = String(length);
  }
  uploads(fixture.demo).contents.set(documentId, { files, length });
}

export async function serveUpload(fixture, req, res, url) {
  const blob = url.pathname.startsWith(BLOB_PREFIX);
  const query = new URLSearchParams(url.search);
  const comp = query.get("comp");
  const fault = fixture.faults.take(blob ? `/blobs${comp ? `?comp=${comp}` : ""}` : "/uploads");
  fixture.journal.add({
    method: `${req.method} ${blob ? "/blobs" : "/uploads"}`,
    transport: "http",
    metadata: Object.fromEntries(Object.entries(req.headers).filter(([k]) => !k.startsWith(":"))),
    request: { path: url.pathname, host: req.headers.host, queryKeys: [...query.keys()], ...Object.fromEntries(query) },
    fault: fault?.kind,
  });
  const journalEntry = fixture.journal.entries.at(-1);
  if (fault && RAW_KINDS.has(fault.kind)) return applyRawFault(req, res, fault, "application/json");
  if (fault?.kind === "delay") await sleep(fault.delayMs);
  if (fault?.kind === "httpStatus") {
    await drain(req);
    return answer(res, fault.status, fault.message, fault.contentType ?? "text/plain; charset=utf-8");
  }
  try {
    return await (blob ? serveBlob(fixture, req, res, url, query, journalEntry) : serveMultipart(fixture, req, res, url, journalEntry));
  } catch (e) {
    if (!res.headersSent) answer(res, 500, { error: String(e?.message ?? e) });
  }
}

async function serveMultipart(fixture, req, res, url, entry) {
  const target = uploads(fixture.demo).blobs.get(url.pathname);
  if (req.method !== "POST") return drain(req).then(() => answer(res, 405, { error: "POST only" }));
  if (req.headers.authorization !== undefined && !fixture.apiSession(bearerToken(req.headers.authorization)))
    return drain(req).then(() => answer(res, 401, { error: "invalid_token", error_description: "invalid access token" }));
  if (!target) return drain(req).then(() => answer(res, 404, { error: "no such upload" }));
  if (req.headers["x-upload-ticket"] !== target.ticket) return drain(req).then(() => answer(res, 403, { error: "wrong upload ticket" }));
  const boundary = /boundary="?([^";]+)"?/i.exec(String(req.headers["content-type"] ?? ""))?.[1];
  if (!String(req.headers["content-type"]).toLowerCase().startsWith("multipart/form-data") || !boundary)
    return drain(req).then(() => answer(res, 400, { error: "multipart/form-data expected" }));
  const dir = blobFolder(fixture.demo);
  const raw = join(dir, `multipart-${target.documentId}-${randomBytes(4).toString("hex")}`);
  const total = await receive(req, raw);
  const part = await readOnePart(raw, total, boundary);
  if (part.error) {
    await unlink(raw);
    return answer(res, 400, { error: part.error });
  }
  Object.assign(entry.request, { field: part.name, filename: part.filename, contentType: part.contentType, bytes: part.end - part.start });
  const content = join(dir, `content-${target.documentId}`);
  if (part.end > part.start) await pipeline(createReadStream(raw, { start: part.start, end: part.end - 1 }), createWriteStream(content));
  else await (await open(content, "w")).close();
  await unlink(raw);
  complete(fixture, target.documentId, [content], part.end - part.start);
  return answer(res, 200, { DocumentID: target.documentId });
}

// The one part of a multipart body in the file: its headers and where its content lies; the
// part must be the form field `field`.
export async function readOnePart(path, total, boundary, field = "document") {
  const handle = await open(path, "r");
  try {
    const head = Buffer.alloc(Math.min(total, 64 << 10));
    await handle.read(head, 0, head.length, 0);
    const opening = `--${boundary}\r\n`;
    if (!head.subarray(0, opening.length).equals(Buffer.from(opening))) return { error: "the body does not open with the boundary" };
    const headersEnd = head.indexOf("\r\n\r\n");
    if (headersEnd < 0) return { error: "the part's headers do not end" };
    const headers = head.subarray(opening.length, headersEnd).toString("utf8");
    const closing = Buffer.from(`\r\n--${boundary}--`);
    const tailLength = Math.min(total, closing.length + 4);
    const tail = Buffer.alloc(tailLength);
    await handle.read(tail, 0, tailLength, total - tailLength);
    const closingAt = tail.lastIndexOf(closing);
    if (closingAt < 0) return { error: "the body does not close with the boundary" };
    const disposition = /^content-disposition:\s*form-data;(.*)$/im.exec(headers)?.[1] ?? "";
    const name = /\bname="((?:[^"\\]|\\.)*)"/.exec(disposition)?.[1];
    const filename = /\bfilename="((?:[^"\\]|\\.)*)"/.exec(disposition)?.[1]?.replace(/\\(.)/g, "$1");
    const contentType = /^content-type:\s*(.*)$/im.exec(headers)?.[1]?.trim();
    if (name !== field) return { error: `the form field is "${name ?? ""}", not "${field}"` };
    return { name, filename, contentType, start: headersEnd + 4, end: total - tailLength + closingAt };
  } finally {
    await handle.close();
  }
}

// The digests of the block chains, taken beside the requests by a worker thread: a block's
// request is answered once its file is stored, and the worker reads the file and carries the
// chain's digest on while the next block comes. A chain is asked for its digest at the commit;
// the worker answers after every file sent to it before (messages keep their order). Inline
// source, as the server may run from a bundle.
const DIGEST_WORKER = `
const { parentPort } = require("node:worker_threads");
const { createHash } = require("node:crypto");
const { readFileSync } = require("node:fs");
const chains = new Map();
parentPort.on("message", ({ op, chain, file, reply, count }) => {
  if (op === "add") {
    const held = chains.get(chain) ?? { hash: createHash("md5"), count: 0, failed: false };
    chains.set(chain, held);
    held.count += 1;
    if (!held.failed) {
      try { held.hash.update(readFileSync(file)); } catch { held.failed = true; }
    }
  } else if (op === "digest") {
    const held = chains.get(chain) ?? { hash: createHash("md5"), count: 0, failed: false };
    chains.delete(chain);
    parentPort.postMessage({ reply, digest: !held.failed && held.count === count ? held.hash.digest("base64") : null });
  } else if (op === "drop") chains.delete(chain);
});
`;
let digester;
let nextChain = 0;
const pendingDigests = new Map();
function blockDigester() {
  if (!digester) {
    digester = new Worker(DIGEST_WORKER, { eval: true });
    digester.unref();
    digester.on("message", ({ reply, digest }) => {
      pendingDigests.get(reply)?.(digest);
      pendingDigests.delete(reply);
    });
    digester.on("error", () => {
      for (const resolve of pendingDigests.values()) resolve(null);
      pendingDigests.clear();
      digester = undefined;
    });
  }
  return digester;
}
const newChain = () => ({ ids: [], key: ++nextChain });
function dropChain(chain) {
  if (chain && digester) digester.postMessage({ op: "drop", chain: chain.key });
}
// The chain's digest in Base64, or null when the worker could not read one of its files or
// does not hold all of them (it was restarted). Asked once: the worker then forgets the chain.
function chainDigest(chain) {
  return new Promise((resolve) => {
    const reply = `${chain.key}`;
    pendingDigests.set(reply, resolve);
    blockDigester().postMessage({ op: "digest", chain: chain.key, reply, count: chain.ids.length });
  });
}

function blockFile(dir, documentId, blockId) {
  return join(dir, `block-${documentId}-${Buffer.from(blockId).toString("hex")}`);
}

async function serveBlob(fixture, req, res, url, query, entry) {
  const target = uploads(fixture.demo).blobs.get(url.pathname);
  if (req.method !== "PUT") return drain(req).then(() => storageError(res, 405, "UnsupportedHttpVerb", "PUT only"));
  if (!target || query.get("sig") !== target.sig)
    return drain(req).then(() => storageError(res, 403, "AuthenticationFailed", "Signature did not match"));
  if (req.headers["x-ms-version"] !== STORAGE_VERSION)
    return drain(req).then(() => storageError(res, 400, "MissingRequiredHeader", "x-ms-version"));
  const dir = blobFolder(fixture.demo);
  const comp = query.get("comp");
  if (comp === "block") {
    const blockId = query.get("blockid") ?? "";
    if (!/^[A-Za-z0-9+/]+=*$/.test(blockId)) return drain(req).then(() => storageError(res, 400, "InvalidQueryParameterValue", "blockid"));
    // The digest of the blocks in the order they came, carried on by the worker as each one is
    // stored: a list in that order needs no second reading of the blocks. A block sent again
    // under an id already stored breaks the chain.
    const file = blockFile(dir, target.documentId, blockId);
    const length = await receive(req, file);
    entry.request.bytes = length;
    if (String(length) !== req.headers["content-length"]) return storageError(res, 400, "InvalidHeaderValue", "Content-Length");
    if (target.chain && !target.blocks.has(blockId)) {
      target.chain.ids.push(blockId);
      blockDigester().postMessage({ op: "add", chain: target.chain.key, file });
    } else {
      dropChain(target.chain);
      target.chain = undefined;
    }
    target.blocks.set(blockId, length);
    return answer(res, 201);
  }
  if (comp === "blocklist") {
    const body = (await readLimited(req, MAX_BLOCK_LIST)).toString("utf8");
    entry.request.body = body;
    const ids = [...body.matchAll(/<(?:Latest|Committed|Uncommitted)>([^<]*)<\/(?:Latest|Committed|Uncommitted)>/g)].map((m) => m[1]);
    if (!body.includes("<BlockList>") || ids.some((id) => !target.blocks.has(id)))
      return storageError(res, 400, "InvalidBlockList", "The specified block list is invalid.");
    const files = ids.map((id) => blockFile(dir, target.documentId, id));
    const length = ids.reduce((sum, id) => sum + target.blocks.get(id), 0);
    const inOrder = target.chain && target.chain.ids.length === ids.length && target.chain.ids.every((id, at) => id === ids[at]);
    let digest = inOrder ? await chainDigest(target.chain) : null;
    if (!inOrder) dropChain(target.chain);
    // Taken: a list committed again is checked by reading its blocks.
    target.chain = undefined;
    if (digest === null) {
      const md5 = createHash("md5");
      for (const file of files) for await (const chunk of createReadStream(file)) md5.update(chunk);
      digest = md5.digest("base64");
    }
    const claimed = req.headers["x-ms-blob-content-md5"];
    if (claimed !== undefined && claimed !== digest)
      return storageError(res, 400, "Md5Mismatch", `The MD5 value specified in the request did not match the MD5 value calculated by the server (${digest}).`);
    // The committed blob is its blocks in the list's order.
    target.blocks.clear();
    target.chain = newChain();
    complete(fixture, target.documentId, files, length);
    return answer(res, 201);
  }
  if (comp !== null) return drain(req).then(() => storageError(res, 400, "InvalidQueryParameterValue", "comp"));
  if (req.headers["x-ms-blob-type"] !== "BlockBlob") return drain(req).then(() => storageError(res, 400, "MissingRequiredHeader", "x-ms-blob-type"));
  const content = join(dir, `content-${target.documentId}`);
  const length = await receive(req, content);
  entry.request.bytes = length;
  complete(fixture, target.documentId, [content], length);
  return answer(res, 201);
}
