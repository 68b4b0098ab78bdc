// What the valuation inputs read of the demo organisation: asset 6's valuation record (also on
// the entity the client keeps as its raw source), its type 4 with the unit "m", and the three
// valuation transactions of asset 6 while other assets keep theirs.
import assert from "node:assert/strict";
import { test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const fixture = resetServerEachTest();

async function call(path, requestType, request, replyType) {
  const type = registry.getMessage(requestType);
  const reply = await grpcWebCall(fixture.server.base, path, toBinary(type, fromJson(type, request)), fixture.auth);
  assert.equal(reply.trailers["grpc-status"], "0", `${path}: ${reply.trailers["grpc-message"]}`);
  const answer = registry.getMessage(replyType);
  return toJson(answer, fromBinary(answer, reply.messages[0] ?? new Uint8Array()));
}

const decimal = (whole) => ({ value: { numerator: String(whole), signPow: 1 } });

test("asset 6 is a depreciated valuation asset of type 4 with its figures on the record and the entity", async () => {
  const asset = await call("/miravolt_api.AssetService/GetAsset", "google.protobuf.Int32Value", 6, "miravolt_api.AssetEntity");
  const record = asset.Record;
  assert.equal(record.TypeID, 4);
  assert.deepEqual(
    [record.ValuationAsset, record.Depreciate, record.CanBeValuationItem, record.DepItem, record.DimValBy, record.Measurement],
    [true, true, true, true, 1, 1200],
  );
  for (const source of [record, asset]) {
    assert.deepEqual(source.Value, decimal(125000));
    assert.deepEqual(source.AccumCapitalWorks, decimal(130000));
    assert.deepEqual(source.AccumDepreciation, decimal(5000));
    assert.equal(source.LastTranDate, "2024-02-01T00:00:00Z");
  }
});

test("asset type 4 is depreciated by the metre, its unit 'm' found by code", async () => {
  const type = await call("/miravolt_api.AssetTypeService/GetAssetType", "google.protobuf.Int32Value", 4, "miravolt_api.AssetTypeEntity");
  const { ValItem, DepMethod, DepRate, StandRes, Unit } = type.Record;
  assert.deepEqual({ ValItem, DepMethod, DepRate, StandRes, Unit }, {
    ValItem: undefined,
    DepMethod: "AnnualCharge",
    DepRate: 2.5,
    StandRes: 10,
    Unit: 901,
  });
  const lists = await call(
    "/miravolt_api.KnowledgeBaseService/GetCodeLists",
    "miravolt_api.GetCodeListsQuery",
    { CodeID: [Unit] },
    "miravolt_api.GetCodeListsResult",
  );
  assert.equal(lists.Lists[0].CodeListName, "Unit");
  assert.equal(lists.Lists[0].Items.find((item) => item.CodeID === Unit).Description, "m");
});

test("asset 6 lists its three valuation transactions; another asset keeps its own", async () => {
  const find = (id) =>
    call(
      "/miravolt_api.ViewService/Find",
      "miravolt_api.FindQuery",
      { Context: "ValuationTransactionsForAsset", ParameterObjectKey: { objectType: "ObjectType_Asset", int32Value: id } },
      "miravolt_api.FindResult",
    );
  const ids = (found) => found.RecordSet.rows.map((row) => row.columns[0].objectKeyValue.int32Value);
  const types = (found) => found.RecordSet.rows.map((row) => row.columns[1].stringValue);
  const trunkMain = await find(6);
  assert.deepEqual(ids(trunkMain), [61, 62, 63]);
  assert.deepEqual(types(trunkMain), ["Acquisition", "Revaluation", "Depreciation"]);
  assert.deepEqual(ids(await find(4)), [41, 42]);
});
