// A registered document answers its id and upload address; a diary note joins its action.
import assert from "node:assert/strict";
import { test } from "node:test";
import { create, fromBinary, toBinary } from "@bufbuild/protobuf";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);

const fixture = resetServerEachTest();

async function send(path, type, body) {
  const schemaOf = message(type);
  return grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(schemaOf, create(schemaOf, body)), fixture.auth);
}

const assetKey = (id) => ({ objectType: 1, keyValue: { case: "int32Value", value: id } });

test("a document registered on an asset gets its id and where to upload, and needs a description", async () => {
  const answer = await send("DocumentService/AddDocument", "AddDocumentCommand", {
    ObjectKey: assetKey(3),
    DocumentDescription: "Pump manual",
    ContentType: "application/pdf",
    ContentLength: 2048n,
    CreateTime: { seconds: 1767225600n, nanos: 0 },
  });
  assert.equal(answer.trailers["grpc-status"], "0", answer.trailers["grpc-message"]);
  const result = fromBinary(message("AddDocumentResult"), answer.messages[0]);
  assert.ok(result.Document.DocumentID >= 100);
  assert.equal(result.Document.DocumentDescription, "Pump manual");
  assert.equal(result.Document.ContentLength, 2048n);
  assert.equal(result.Document.CreateTime.seconds, 1767225600n);
  assert.equal(result.Document.ObjectKey.keyValue.value, 3);
  assert.match(result.UploadUri, new RegExp(`/uploads/${result.Document.DocumentID}$`));

  const refused = await send("DocumentService/AddDocument", "AddDocumentCommand", { ObjectKey: assetKey(3), DocumentDescription: "  " });
  assert.notEqual(refused.trailers["grpc-status"], "0");
  const ownerless = await send("DocumentService/AddDocument", "AddDocumentCommand", { DocumentDescription: "Loose" });
  assert.notEqual(ownerless.trailers["grpc-status"], "0");
});

test("a diary note is added to its action and answers its id; an unknown action is refused", async () => {
  const answer = await send("ActionDiaryService/AddDiary", "AddDiaryCommand", {
    Diary: { ActionID: 1, Content: "Seals replaced", User: "DREYES" },
  });
  assert.equal(answer.trailers["grpc-status"], "0", answer.trailers["grpc-message"]);
  const result = fromBinary(message("AddDiaryResult"), answer.messages[0]);
  assert.ok(result.DiaryID >= 100);

  const unknown = await send("ActionDiaryService/AddDiary", "AddDiaryCommand", { Diary: { ActionID: 77, Content: "x" } });
  assert.equal(unknown.trailers["grpc-status"], "5");
  const empty = await send("ActionDiaryService/AddDiary", "AddDiaryCommand", { Diary: { ActionID: 1, Content: "" } });
  assert.equal(empty.trailers["grpc-status"], "3");
});
