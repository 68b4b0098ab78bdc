// What the attribute set editor and the unit selectors read of the demo organisation: asset
// type 4 refers to set 4 "Pipes" (answered for either attribute type) and measures by its
// first dimension in metres, and the element lists come only when asked for by name.
import assert from "node:assert/strict";
import { test } from "node:test";
import { create, fromBinary, toBinary } from "@bufbuild/protobuf";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(name);
const fixture = resetServerEachTest();

async function call(path, requestType, request, replyType) {
  const type = message(requestType);
  const reply = await grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(type, create(type, request)), fixture.auth);
  assert.equal(reply.trailers["grpc-status"], "0", `${path}: ${reply.trailers["grpc-message"]}`);
  return fromBinary(message(replyType), reply.messages[0]);
}

const enumValue = (enumName, member) => registry.getEnum(`miravolt_api.${enumName}`).values.find((v) => v.name === member).number;

test("set 4 answers for the attribute set type and for assets", async () => {
  for (const type of ["ObjectType_AttributeSet", "ObjectType_Asset"]) {
    const answer = await call(
      "KnowledgeBaseService/GetAttributeSetById",
      "miravolt_api.GetAttributeSetQuery",
      { AttributeSetKey: { objectType: enumValue("ObjectType", "ObjectType_AttributeSet"), keyValue: { case: "int32Value", value: 4 } }, AttributeType: enumValue("ObjectType", type) },
      "miravolt_api.AttributeSetEntity",
    );
    const set = answer.AttributeSet;
    assert.equal(set.AttributeDescription, "Pipes");
    assert.equal(set.AttributeType, enumValue("ObjectType", "ObjectType_Asset"));
    const dimensions = set.Fields.filter((f) => f.FieldName.startsWith("Dimension"));
    assert.deepEqual(
      dimensions.map((f) => [f.FieldName, f.Caption, f.valueKind.value.CodeID]),
      [
        ["Dimension1", "Length", 901],
        ["Dimension2", "Mass", 9],
      ],
    );
    assert.ok(set.Fields.some((f) => f.FieldName === "Attribute1" && f.valueKind.case === "WeightedValue"));
    assert.ok(set.Fields.some((f) => f.FieldName === "UserText1"));
  }
});

test("the other sets are answered as before", async () => {
  const answer = await call(
    "KnowledgeBaseService/GetAttributeSetById",
    "miravolt_api.GetAttributeSetQuery",
    { AttributeSetKey: { objectType: enumValue("ObjectType", "ObjectType_AttributeSet"), keyValue: { case: "int32Value", value: 1 } } },
    "miravolt_api.AttributeSetEntity",
  );
  assert.equal(answer.AttributeSet.AttributeDescription, "Pumps");
});

test("asset type 4 refers to set 4 and measures by its first dimension in metres", async () => {
  const answer = await call("AssetTypeService/GetAssetType", "google.protobuf.Int32Value", { value: 4 }, "miravolt_api.AssetTypeEntity");
  assert.equal(answer.AttributeID, 4);
  assert.equal(answer.Record.AttributeID, 4);
  assert.equal(answer.Record.DimValBy, 1);
  assert.equal(answer.Record.Unit, 901);
});

test("the element lists come only when named", async () => {
  const named = await call("KnowledgeBaseService/GetCodeLists", "miravolt_api.GetCodeListsQuery", { CodeListName: ["ElementList"] }, "miravolt_api.GetCodeListsResult");
  assert.deepEqual(
    named.Lists.map((l) => [l.CodeListID, l.Description]),
    [
      [61, "Pipe elements"],
      [62, "Building elements"],
    ],
  );
  const all = await call("KnowledgeBaseService/GetCodeLists", "miravolt_api.GetCodeListsQuery", {}, "miravolt_api.GetCodeListsResult");
  assert.ok(!all.Lists.some((l) => l.CodeListName === "ElementList"));
});
