// The creation calls of asset types, standard items, attribute sets, resource types and
// condition inspections: new ids, the new objects read back, unknown parents refused.
import assert from "node:assert/strict";
import { test } from "node:test";
import { create, fromBinary, toBinary } from "@bufbuild/protobuf";
import { Int32ValueSchema } from "@bufbuild/protobuf/wkt";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const objectType = (name) => registry.getEnum("miravolt_api.ObjectType").values.find((v) => v.name === name).number;
const key = (type, id) => ({ objectType: objectType(type), keyValue: { case: "int32Value", value: id } });

const fixture = resetServerEachTest();

async function send(path, type, body, requestSchema = message(type)) {
  return grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(requestSchema, create(requestSchema, body)), fixture.auth);
}

async function call(path, type, body, requestSchema) {
  const answer = await send(path, type, body, requestSchema);
  assert.equal(answer.trailers["grpc-status"], "0", answer.trailers["grpc-message"]);
  return answer.messages[0];
}

const id = (bytes) => fromBinary(Int32ValueSchema, bytes).value;

test("a standard action of the pump type is read back under its new id", async () => {
  const made = id(await call("AssetTypeService/CreateStandardAction", "CreateStandardActionCommand", { TypeID: 3, StdActionDescription: "New Standard Action" }));
  assert.equal(made, 100);
  const entity = fromBinary(
    message("StandardActionEntity"),
    await call("StandardActionService/GetStandardAction", "Int32Value", { value: made }, Int32ValueSchema),
  );
  assert.equal(entity.Record.StdActionDescription, "New Standard Action");
  const refused = await send("AssetTypeService/CreateStandardDefect", "CreateStandardDefectCommand", { TypeID: 99 });
  assert.equal(refused.trailers["grpc-status"], "5", "an unknown asset type is not found");
});

test("an asset type, an attribute set, a resource type and a condition inspection get new keys", async () => {
  const type = id(await call("AssetTypeService/CreateAssetType", "CreateAssetTypeCommand", { ParentAssetTypeObjectKey: key("ObjectType_AssetType", 3), AssetTypeDescription: "New Type" }));
  const typeEntity = fromBinary(message("AssetTypeEntity"), await call("AssetTypeService/GetAssetType", "Int32Value", { value: type }, Int32ValueSchema));
  assert.equal(typeEntity.Record.TypeDescription, "New Type");

  const set = id(await call("KnowledgeBaseService/CreateAttributeSet", "AttributeSet", { AttributeDescription: "New Asset Attribute Set", AttributeType: objectType("ObjectType_Asset") }));
  const read = fromBinary(message("AttributeSetEntity"), await call("KnowledgeBaseService/GetAttributeSetById", "GetAttributeSetQuery", { AttributeSetKey: key("ObjectType_AttributeSet", set) }));
  assert.equal(read.AttributeSet.AttributeDescription, "New Asset Attribute Set");

  const resource = id(await call("ResourceService/NewResourceType", "NewResourceTypeCommand", { ParentResourceObjectKey: key("ObjectType_ResourceL", 0), ResourceName: "New Labour" }));
  assert.equal(resource, 100);

  const inspection = fromBinary(message("ObjectKey"), await call("AssetService/NewConditionInspection", "NewConditionInspectionCommand", { AssetObjectKey: key("ObjectType_Asset", 3), Inspection: { Inspector: "DREYES" } }));
  assert.equal(inspection.objectType, objectType("ObjectType_ConditionHistory"));
  assert.equal(inspection.keyValue.value, 100);
});
