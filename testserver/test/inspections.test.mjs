// The inspections of asset 3 ("Inlet Pump 1") and standard inspection 1: the three lists of the
// asset's "Inspections" tab, its due dates, the inspection's cycle and frequencies, the asset
// priority hierarchy behind them and the enumerations of cycle units.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, schema, startServer } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const Int32Value = registry.getMessage("google.protobuf.Int32Value");

let server;
before(async () => {
  server = await startServer();
});
after(() => server.stop());

async function call(path, requestType, replyType, request) {
  const headers = { authorization: `Bearer ${await server.token()}` };
  const reply = await grpcWebCall(server.base, `/miravolt_api.${path}`, toBinary(requestType, fromJson(requestType, request)), headers);
  assert.equal(reply.trailers["grpc-status"], "0", path);
  return toJson(replyType, fromBinary(replyType, reply.messages[0]));
}

const key = (objectType, int32Value) => ({ objectType, int32Value });

async function find(request) {
  const { RecordSet } = await call("ViewService/Find", message("FindQuery"), message("FindResult"), request);
  return RecordSet;
}

test("the asset's condition histories and defect inspections list its own rows, keyed by text", async () => {
  const histories = await find({ Context: "AssetConditionHistoriesForAsset", ParameterObjectKey: key("ObjectType_Asset", 3) });
  assert.deepEqual(
    histories.rows.map((r) => r.columns[0].objectKeyValue),
    [
      { objectType: "ObjectType_ConditionHistory", stringValue: "3,1" },
      { objectType: "ObjectType_ConditionHistory", stringValue: "3,2" },
    ],
  );
  assert.equal(histories.contextDescriptor.ResultObjectType, "ObjectType_ConditionHistory");
  const defects = await find({ Context: "DefectInspectionsForAsset", ParameterObjectKey: key("ObjectType_Asset", 3) });
  assert.deepEqual(defects.rows.map((r) => r.columns[1].stringValue), ["Seal leak inspected"]);
  const other = await find({ Context: "AssetConditionHistoriesForAsset", ParameterObjectKey: key("ObjectType_Asset", 4) });
  assert.equal(other.rows?.length ?? 0, 0);
});

test("the asset inspections of a standard inspection take its key first and the asset's second", async () => {
  const context = "AssetInspectionsRelatedToStdInspectionOfAsset";
  const made = await find({
    Context: context,
    ParameterObjectKey: key("ObjectType_StandardInspection", 1),
    ParameterObjectKey2: key("ObjectType_Asset", 3),
  });
  assert.deepEqual(made.rows.map((r) => r.columns[0].objectKeyValue), [{ objectType: "ObjectType_AssetInspection", int32Value: 1 }]);
  for (const [standard, asset] of [[2, 3], [1, 4]]) {
    const none = await find({
      Context: context,
      ParameterObjectKey: key("ObjectType_StandardInspection", standard),
      ParameterObjectKey2: key("ObjectType_Asset", asset),
    });
    assert.equal(none.rows?.length ?? 0, 0, `${standard} of ${asset}`);
  }
});

test("asset 3 carries two due dates, standard inspection 1 its cycle and a frequency for node 3", async () => {
  const asset = await call("AssetService/GetAsset", Int32Value, message("AssetEntity"), 3);
  const dates = asset.Record.AssetInspectionsDueDates.InspectionDueDateDetails;
  assert.deepEqual(
    dates.map((d) => [d.StandardInspectionID, d.StandardInspectionDescription, d.NextInspectionDate?.value ?? null]),
    [
      [1, "Annual pump inspection", "2024-09-01T00:00:00Z"],
      [2, "Quarterly vibration survey", null],
    ],
  );
  const standard = await call("StandardInspectionService/GetStandardInspection", Int32Value, message("StandardInspectionEntity"), 1);
  assert.equal(standard.Record.InspectionCycle, 3);
  assert.equal(standard.Record.InspectionCycleUnit, "CalendarDurationUnit_Month");
  assert.deepEqual(
    standard.Record.StdInspectionFrequencyList.Items.map((i) => [i.HierarchyID, i.InspectionCycle, i.InspectionCycleUnits]),
    [[3, 6, "CalendarDurationUnit_Month"]],
  );
});

test("the asset attribute set 0 takes the asset priorities, whose hierarchy lists High, Low and Medium", async () => {
  const query = message("ListAttributeSetsQuery");
  const result = message("AttributeSetsResult");
  const { AttributeSets } = await call("KnowledgeBaseService/ListAttributeSets", query, result, {
    AttributeSetKeys: [key("ObjectType_AttributeSet", 0)],
    ObjectType: "ObjectType_Asset",
  });
  assert.equal(AttributeSets.length, 1);
  const field = AttributeSets[0].Fields.find((f) => f.FieldName === "SysUserHierarchy1");
  assert.deepEqual(field.HierarchyValue, { CodeListID: 6, CodeListDescription: "Asset Priority" });
  // Unnamed, the default set stays out of the lists of all sets.
  const all = await call("KnowledgeBaseService/ListAttributeSets", query, result, { ObjectType: "ObjectType_Asset" });
  assert.ok(all.AttributeSets.every((set) => (set.AttributeID ?? 0) !== 0));

  const { Headers } = await call("ViewService/ListHierarchyNodes", message("ListHierarchyNodesQuery"), message("FindObjectHeadersResult"), {
    ObjectKey: key("ObjectType_Hierarchy", -6),
    IncludeChildren: true,
  });
  const nodes = Headers.filter((h) => (h.ObjectKey.int32Value ?? 0) > 0);
  assert.deepEqual(nodes.map((h) => [h.ObjectKey.int32Value, h.ObjectName, h.ParentKey.int32Value]).sort(), [
    [1, "Low", -6],
    [2, "Medium", -6],
    [3, "High", -6],
  ]);
});

test("the cycle units are described plural after a number and singular alone, as the unit field reads them", async () => {
  const { Enumerations } = await call("KnowledgeBaseService/DescribeEnumeration", message("DescribeEnumerationRequest"), message("DescribeEnumerationResult"), {
    EnumerationTypeNames: [
      "EnumerationType_InspectionCycleUnits",
      "EnumerationType_InspectionSingularCycleUnit",
      "EnumerationType_CalendarDurationUnit",
    ],
  });
  const month = (name) => Enumerations.find((e) => e.enumerationType === name).values.find((v) => v.value === 3);
  assert.equal(month("EnumerationType_InspectionCycleUnits").displayValue, "Months");
  assert.equal(month("EnumerationType_InspectionSingularCycleUnit").displayValue, "Month");
  assert.equal(month("EnumerationType_InspectionSingularCycleUnit").tag, "CalendarDurationUnit_Month");
  // The unit field of a standard inspection names its wire type.
  assert.equal(month("EnumerationType_CalendarDurationUnit").displayValue, "Month");
});
