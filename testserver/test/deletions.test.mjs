// The deletion calls: the deleted demo objects leave their lists, unknown ids answer NOT_FOUND
// and an asset with children is refused.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { create, toBinary } from "@bufbuild/protobuf";
import { grpcWebCall, schema, startServer } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const objectType = (name) => registry.getEnum("miravolt_api.ObjectType").values.find((v) => v.name === name).number;
const key = (type, id) => ({ objectType: objectType(type), keyValue: { case: "int32Value", value: id } });

let server;
let auth;
before(async () => {
  server = await startServer();
});
after(() => server.stop());
beforeEach(async () => {
  await server.control("POST", "reset");
  auth = { authorization: `Bearer ${await server.token()}` };
});

async function status(path, type, body) {
  const answer = await grpcWebCall(server.base, `/miravolt_api.${path}`, toBinary(message(type), create(message(type), body)), auth);
  return answer.trailers["grpc-status"];
}

test("an asset deleted by its key is gone, a second deletion answers NOT_FOUND", async () => {
  assert.equal(await status("AssetService/DeleteAsset", "DeleteAssetCommand", { AssetObjectKeys: [key("ObjectType_Asset", 5)] }), "0");
  assert.equal(await status("AssetService/DeleteAsset", "DeleteAssetCommand", { AssetID: 5 }), "5");
});

test("an asset with child assets is refused", async () => {
  assert.equal(await status("AssetService/DeleteAsset", "DeleteAssetCommand", { AssetID: 2 }), "9");
});

test("actions, defects, requests, organisation units and contractors are deleted once", async () => {
  const calls = [
    ["ActionService/DeleteAction", "DeleteActionCommand", { ActionID: 4 }],
    ["ActionService/DeleteActions", "DeleteActionsCommand", { ActionObjectKeys: [key("ObjectType_Action", 1), key("ObjectType_Action", 2)] }],
    ["DefectService/DeleteDefect", "DeleteDefectCommand", { DefectID: 1 }],
    ["RequestService/DeleteRequest", "DeleteRequestCommand", { RequestObjectKeys: [key("ObjectType_Request", 1)] }],
    ["OrganisationUnitService/DeleteOrganisationUnit", "DeleteOrganisationUnitCommand", { OrganisationUnitID: 3 }],
    ["ContractorService/DeleteContractor", "DeleteContractorCommand", { ContractorID: 2 }],
  ];
  for (const [path, type, body] of calls) {
    assert.equal(await status(path, type, body), "0", path);
    assert.equal(await status(path, type, body), "5", path);
  }
});
