// The map styles of asset type 3: a line style and three icons, and a saved style read back.
import assert from "node:assert/strict";
import { test } from "node:test";
import { create, fromBinary, toBinary } from "@bufbuild/protobuf";
import { Int32ValueSchema } from "@bufbuild/protobuf/wkt";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const fixture = resetServerEachTest();

async function call(path, type, body) {
  const schemaOf = type ? message(type) : Int32ValueSchema;
  const answer = await grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(schemaOf, create(schemaOf, body)), fixture.auth);
  assert.equal(answer.trailers["grpc-status"], "0", answer.trailers["grpc-message"]);
  return answer.messages[0];
}

const readPump = async () => fromBinary(message("AssetTypeEntity"), await call("AssetTypeService/GetAssetType", null, { value: 3 })).Record;

test("the pump type has a line map style and icons, and a saved style is read back", async () => {
  const before = await readPump();
  assert.equal(before.MapStyle.StyleType, "line_style");
  assert.equal(before.MapStyle.LineStyle.StrokeWidth, 5);
  assert.equal(before.ExistingIconM4.StyleType, "icon_style");
  assert.equal(before.ExistingIconM4.FontStyle.CodePoint, 0xf0e7);
  assert.ok(before.ProposedIconM4.FontStyle && before.DisposedIconM4.FontStyle);

  const dotted = { StyleType: "line_style", LineStyle: { StrokeWidth: 5, StrokeColor: "4294198070", StrokeOpacity: 1, IsDotted: true } };
  const result = fromBinary(
    message("ChangeSetResult"),
    await call("AssetTypeService/UpdateAssetType", "AssetTypeRecordChangeSet", { TypeID: 3, Changes: ["MapStyle"], Updated: { MapStyle: dotted } }),
  );
  assert.equal(result.Accepted, true);
  const after = await readPump();
  assert.equal(after.MapStyle.LineStyle.IsDotted, true);
  assert.equal(after.MapStyle.LineStyle.StrokeColor, "4294198070");
  assert.equal(after.ExistingIconM4.FontStyle.CodePoint, 0xf0e7, "the other styles stay");
});
