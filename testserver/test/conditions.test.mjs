// What the asset condition fields read of the demo organisation: the points of the list
// "Condition", the list "InspectionType", the condition attributes of asset 4 (attribute set
// 2) and the current inspections of asset 4 and defect 1; and the condition histories that
// AssetService/CreateAssetConditionHistory makes.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { create, fromBinary, toBinary } from "@bufbuild/protobuf";
import { timestampDate } from "@bufbuild/protobuf/wkt";
import { grpcWebCall, schema, startServer } from "./helpers.mjs";

const registry = schema();
const objectTypes = registry.getEnum("miravolt_api.ObjectType");
const ObjectType = {
  Asset: objectTypes.values.find((v) => v.name === "ObjectType_Asset").number,
  AttributeSet: objectTypes.values.find((v) => v.name === "ObjectType_AttributeSet").number,
};

let server;
before(async () => {
  server = await startServer();
});
after(() => server.stop());
beforeEach(() => server.control("POST", "reset", {}));

async function send(path, requestType, request) {
  const headers = { authorization: `Bearer ${await server.token()}` };
  const type = registry.getMessage(requestType);
  return grpcWebCall(server.base, path, toBinary(type, create(type, request)), headers);
}

async function call(path, requestType, request, replyType) {
  const reply = await send(path, requestType, request);
  assert.equal(reply.trailers["grpc-status"], "0", `${path}: ${reply.trailers["grpc-message"]}`);
  return fromBinary(registry.getMessage(replyType), reply.messages[0]);
}

const getAsset = (id) =>
  call("/miravolt_api.AssetService/GetAsset", "google.protobuf.Int32Value", { value: id }, "miravolt_api.AssetEntity");

async function codeList(name) {
  const answer = await call(
    "/miravolt_api.KnowledgeBaseService/GetCodeLists",
    "miravolt_api.GetCodeListsQuery",
    { CodeListName: [name] },
    "miravolt_api.GetCodeListsResult",
  );
  assert.equal(answer.Lists.length, 1, name);
  return answer.Lists[0];
}

test("the conditions carry their points and the inspection types their names", async () => {
  const condition = await codeList("Condition");
  assert.deepEqual(
    condition.Items.map((i) => [i.CodeID, i.Description, i.Weight]),
    [
      [1, "Very good", 1],
      [2, "Good", 2],
      [3, "Fair", 3],
      [4, "Poor", 4],
      [5, "Very poor", 5],
    ],
  );
  const types = await codeList("InspectionType");
  assert.deepEqual(
    types.Items.map((i) => [i.CodeID, i.Description]),
    [[1, "Condition survey"]],
  );
});

test("asset 4 has two weighted condition attributes and a current inspection", async () => {
  const answer = await call(
    "/miravolt_api.KnowledgeBaseService/GetAttributeSetById",
    "miravolt_api.GetAttributeSetQuery",
    { AttributeSetKey: { objectType: ObjectType.AttributeSet, keyValue: { case: "int32Value", value: 2 } } },
    "miravolt_api.AttributeSetEntity",
  );
  const set = answer.AttributeSet;
  assert.equal(set.AttributeDescription, "Pump condition");
  assert.deepEqual(
    set.Fields.map((f) => [f.FieldName, f.valueKind.case, f.valueKind.value.CodeListID, f.valueKind.value.Weight]),
    [
      ["Attribute4", "WeightedValue", 1, 1],
      ["Attribute5", "WeightedValue", 1, 3],
    ],
  );

  const asset = await getAsset(4);
  assert.equal(asset.AttributeID, 2);
  assert.equal(asset.Record.Attribute4, 1);
  assert.equal(asset.Record.Attribute5, 2);
  assert.equal(asset.Record.Condition, 4, "stored as Poor");
  const inspection = asset.Inspection;
  assert.equal(timestampDate(inspection.InspectionDate).toISOString(), "2024-03-01T12:00:00.000Z");
  assert.equal(inspection.Inspector, "Dana Reyes");
  assert.equal(inspection.InspectorOrganisation, "Water Services");
  assert.equal(inspection.InspectionType, 1);
  assert.equal(inspection.InspectionNotes, "Drive-end bearing noisy");
});

test("defect 1 has a current inspection", async () => {
  const defect = await call(
    "/miravolt_api.DefectService/GetDefect",
    "google.protobuf.Int32Value",
    { value: 1 },
    "miravolt_api.DefectEntity",
  );
  assert.equal(timestampDate(defect.Record.Inspection.InspectionDate).toISOString(), "2024-03-01T12:00:00.000Z");
  assert.equal(defect.Record.Inspection.Inspector, "Dana Reyes");
});

test("a condition history keeps the current inspection and starts the new one on its date", async () => {
  await server.control("DELETE", "journal");
  const path = "/miravolt_api.AssetService/CreateAssetConditionHistory";
  const request = {
    AssetObjectKey: { objectType: ObjectType.Asset, keyValue: { case: "int32Value", value: 4 } },
    InspectionDate: { seconds: BigInt(Date.UTC(2024, 3, 1) / 1000) },
  };
  const reply = await send(path, "miravolt_api.CreateNewConditionInspectionHistory", request);
  assert.equal(reply.trailers["grpc-status"], "0", reply.trailers["grpc-message"]);
  assert.equal(reply.messages[0]?.length ?? 0, 0, "answers Empty");

  const journal = await server.control("GET", "journal?method=AssetService/CreateAssetConditionHistory");
  assert.equal(journal.calls.length, 1);
  assert.deepEqual(journal.calls[0].request, {
    AssetObjectKey: { objectType: "ObjectType_Asset", int32Value: 4 },
    InspectionDate: "2024-04-01T00:00:00Z",
  });
  const inspection = (await getAsset(4)).Inspection;
  assert.equal(timestampDate(inspection.InspectionDate).toISOString(), "2024-04-01T00:00:00.000Z");
  assert.equal(inspection.Inspector, "Dana Reyes", "the rest of the inspection stays");

  const unknown = await send(path, "miravolt_api.CreateNewConditionInspectionHistory", {
    ...request,
    AssetObjectKey: { objectType: ObjectType.Asset, keyValue: { case: "int32Value", value: 99 } },
  });
  assert.equal(unknown.trailers["grpc-status"], "5", "an unknown asset is not found");
});
