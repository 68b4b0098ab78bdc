// The lifecycle calls of the register's assets: a split makes a new asset with the split-off
// measurement, the replacement candidates (none for asset 8), a replacement and a retirement.
import assert from "node:assert/strict";
import { test } from "node:test";
import { create, fromBinary, toBinary, toJson } from "@bufbuild/protobuf";
import { Int32ValueSchema } from "@bufbuild/protobuf/wkt";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const objectType = (name) => registry.getEnum("miravolt_api.ObjectType").values.find((v) => v.name === name).number;
const key = (type, id) => ({ objectType: objectType(type), keyValue: { case: "int32Value", value: id } });

const fixture = resetServerEachTest();

async function call(path, requestSchema, body, replySchema) {
  const answer = await grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(requestSchema, create(requestSchema, body)), fixture.auth);
  if (answer.trailers["grpc-status"] !== "0") return { status: answer.trailers["grpc-status"] };
  return { status: "0", reply: toJson(replySchema, fromBinary(replySchema, answer.messages[0] ?? new Uint8Array())) };
}

const id = (value) => ({ value });
const asset = async (n) => (await call("AssetService/GetAsset", Int32ValueSchema, { value: n }, message("AssetEntity"))).reply;

test("a split makes a new asset with the split-off measurement and keeps the rest", async () => {
  const answer = await call("AssetService/SplitAsset", message("SplitAssetCommand"), {
    AssetObjectKey: key("ObjectType_Asset", 4),
    NewMeasurementForCurrentAsset: 30,
    NewMeasurementForNewAsset: 70,
  }, Int32ValueSchema);
  assert.equal(answer.status, "0");
  const made = await asset(answer.reply);
  assert.equal(made.Record.Measurement, 70);
  assert.equal(made.Record.AssetDescription, "Inlet Pump 2 (split)");
  assert.equal((await asset(4)).Record.Measurement, 30);
  const negative = await call("AssetService/SplitAsset", message("SplitAssetCommand"), {
    AssetObjectKey: key("ObjectType_Asset", 4),
    NewMeasurementForNewAsset: -5,
  }, Int32ValueSchema);
  assert.equal(negative.status, "3");
});

test("the candidates of a replacement, none for asset 8, and the asset a replacement answers", async () => {
  const assets = await call("AssetService/GetAssetsForReplacement", Int32ValueSchema, id(4), message("AssetsForReplacementResponse"));
  assert.deepEqual(assets.reply.Headers.map((h) => h.ObjectName), ["Inlet Pump 1"]);
  const types = await call("AssetService/GetTypesForReplacement", Int32ValueSchema, id(4), message("AssetTypesForReplacementResponse"));
  assert.equal(types.reply.Headers[0].ObjectName, "Site");
  assert.ok(!types.reply.Headers.some((h) => h.ObjectName === "Pump"));
  const none = await call("AssetService/GetTypesForReplacement", Int32ValueSchema, id(8), message("AssetTypesForReplacementResponse"));
  assert.deepEqual(none.reply.Headers ?? [], []);

  const reused = await call("AssetService/ReplaceAsset", message("ReplaceAssetCommand"), {
    OriginalAssetObjectKey: key("ObjectType_Asset", 4),
    UpdatedAssetTypeID: 4,
  }, Int32ValueSchema);
  assert.equal(reused.reply, 4);
  assert.equal((await asset(4)).Record.TypeID, 4);
  const replaced = await call("AssetService/ReplaceAsset", message("ReplaceAssetCommand"), {
    OriginalAssetObjectKey: key("ObjectType_Asset", 4),
    UpdatedAssetObjectKey: key("ObjectType_Asset", 3),
  }, Int32ValueSchema);
  assert.equal(replaced.reply, 3);
  const nothing = await call("AssetService/ReplaceAsset", message("ReplaceAssetCommand"), {
    OriginalAssetObjectKey: key("ObjectType_Asset", 8),
  }, Int32ValueSchema);
  assert.equal(nothing.reply ?? 0, 0);
});

test("a retirement disposes of the asset with its reason and who retired it", async () => {
  const answer = await call("AssetService/RetireAsset", message("RetireAssetCommand"), {
    AssetID: 4,
    RetirementReason: "Worn out",
    RetiredBy: "DREYES",
  }, message("AssetEntity"));
  assert.equal(answer.status, "0");
  const retired = await asset(4);
  assert.equal(retired.Status, "Disposed");
  assert.equal(retired.RetirementReason, "Worn out");
  assert.equal(retired.RetirementUser, "DREYES");
});

test("the pump type is measured in metres", async () => {
  const type = await call("AssetTypeService/GetAssetType", Int32ValueSchema, id(3), message("AssetTypeEntity"));
  assert.equal(type.reply.Record.Unit, 901);
  const lists = await call("KnowledgeBaseService/GetCodeLists", message("GetCodeListsQuery"), { CodeID: [901] }, message("GetCodeListsResult"));
  assert.equal(lists.reply.Lists[0].CodeListName, "Unit");
  assert.equal(lists.reply.Lists[0].Items[0].Description, "m");
});
