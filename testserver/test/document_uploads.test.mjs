// The upload side of documents: where AddDocument sends a file, the multipart and blob
// endpoints, and the documents GetDocuments and RemoveDocument see afterwards.
import assert from "node:assert/strict";
import { createHash, randomBytes } from "node:crypto";
import { test } from "node:test";
import { create, fromBinary, toBinary } from "@bufbuild/protobuf";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const fixture = resetServerEachTest();

async function call(path, type, resultType, body) {
  const schemaOf = message(type);
  const answer = await grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(schemaOf, create(schemaOf, body)), fixture.auth);
  return { status: answer.trailers["grpc-status"], result: answer.messages[0] && resultType ? fromBinary(message(resultType), answer.messages[0]) : undefined };
}

const assetKey = (id) => ({ objectType: 1, keyValue: { case: "int32Value", value: id } });
const T = { seconds: 1767225600n, nanos: 0 };

async function addDocument(target) {
  await fixture.server.control("PATCH", "settings", { documentUploadTarget: target });
  const { result } = await call("DocumentService/AddDocument", "AddDocumentCommand", "AddDocumentResult", {
    ObjectKey: assetKey(3),
    DocumentDescription: "Pump manual",
    ContentType: "application/pdf",
    CreateTime: T,
    Address: "manual_2026.pdf",
  });
  return result;
}

const download = (id) =>
  fetch(`${fixture.server.base}/download/document?object_type=Asset&document_id=${id}&access_token=${encodeURIComponent(fixture.auth.authorization.slice(7))}&object_id=3`);

const putBlob = (uri, suffix, body, headers) =>
  fetch(uri + suffix, { method: "PUT", body, headers: { "x-ms-version": "2020-10-02", ...headers } });

test("blocks committed by a block list in its order become the document, checked against the MD5", async () => {
  const added = await addDocument("blob");
  assert.equal(added.UploadMethod, "PUT");
  assert.match(added.UploadUri, /^http:\/\/localhost:\d+\/blobs\/documents\/\d+-manual_2026\.pdf\?sv=2020-10-02&sr=b&sig=/);
  assert.equal(added.Document.UploadStatus, 2, "Uploading");
  const file = randomBytes(3000);
  const ids = ["MDAwMDAwMDAwMA==", "MDAwMDAwMDAwMQ=="];
  // The second block first: the list decides the order.
  assert.equal((await putBlob(added.UploadUri, `&comp=block&blockid=${ids[1]}`, file.subarray(1000))).status, 201);
  assert.equal((await putBlob(added.UploadUri, `&comp=block&blockid=${ids[0]}`, file.subarray(0, 1000))).status, 201);
  const list = `<?xml version="1.0" encoding="utf-8"?>\n<BlockList>\n${ids.map((id) => `  <Latest>${id}</Latest>`).join("\n")}\n</BlockList>`;
  const wrong = await putBlob(added.UploadUri, "&comp=blocklist", list, { "x-ms-blob-content-md5": createHash("md5").update("x").digest("base64") });
  assert.equal(wrong.status, 400);
  assert.match(await wrong.text(), /Md5Mismatch/);
  const md5 = createHash("md5").update(file).digest("base64");
  assert.equal((await putBlob(added.UploadUri, "&comp=blocklist", list, { "x-ms-blob-content-md5": md5 })).status, 201);
  const back = await download(added.Document.DocumentID);
  assert.equal(back.status, 200);
  assert.deepEqual(Buffer.from(await back.arrayBuffer()), file);

  const forged = added.UploadUri.replace(/sig=[^&]*/, "sig=forged");
  assert.equal((await putBlob(forged, `&comp=block&blockid=${ids[0]}`, "x")).status, 403);
  const unknown = await putBlob(added.UploadUri, "&comp=blocklist", list.replace(ids[0], "MDAwMDAwMDAwOQ=="));
  assert.equal(unknown.status, 400, "a block never sent");
});

test("a multipart POST with the ticket stores the field's file; a bad token or ticket is refused", async () => {
  const added = await addDocument("api");
  assert.equal(added.UploadMethod, "POST");
  const ticket = added.UploadHeaders["X-Upload-Ticket"];
  const file = randomBytes(5000);
  const form = () => {
    const body = new FormData();
    body.append("document", new Blob([file], { type: "application/pdf" }), "manual.pdf");
    return body;
  };
  const post = (headers) => fetch(added.UploadUri, { method: "POST", body: form(), headers });
  assert.equal((await post({ "X-Upload-Ticket": ticket, authorization: "Bearer nope" })).status, 401);
  assert.equal((await post({ "X-Upload-Ticket": "wrong" })).status, 403);
  assert.equal((await post({ "X-Upload-Ticket": ticket, ...fixture.auth })).status, 200);
  assert.deepEqual(Buffer.from(await (await download(added.Document.DocumentID)).arrayBuffer()), file);
  const [sent] = (await fixture.server.control("GET", "journal?method=POST%20/uploads")).calls.slice(-1);
  assert.deepEqual([sent.request.field, sent.request.filename, sent.request.contentType, sent.request.bytes], ["document", "manual.pdf", "application/pdf", 5000]);

  const { result } = await call("DocumentService/GetDocuments", "GetDocumentsQuery", "GetDocumentsResult", { ObjectKey: assetKey(3), WithCreateTimes: [T] });
  assert.deepEqual(result.documents.map((d) => [d.DocumentID, d.UploadStatus]), [[added.Document.DocumentID, 4]]);
});

test("RemoveDocument takes an added document away; an unknown one is not found", async () => {
  const added = await addDocument("api");
  const remove = (id) => call("DocumentService/RemoveDocument", "RemoveDocumentCommand", undefined, { ObjectKey: assetKey(3), DocumentID: id });
  assert.equal((await remove(added.Document.DocumentID)).status, "0");
  assert.equal((await remove(added.Document.DocumentID)).status, "5");
  const { result } = await call("DocumentService/GetDocuments", "GetDocumentsQuery", "GetDocumentsResult", { ObjectKey: assetKey(3) });
  assert.deepEqual(result.documents.map((d) => d.DocumentID), [1, 2], "the demo documents stay");
});
