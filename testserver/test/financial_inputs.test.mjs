// What the inputs of the financial tool forms read of the demo organisation: the fields a
// posting can be summarised by, the demo user's stored posting parameters and filters, and the
// enumerations of the value transaction types and the batch revaluation options and methods.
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

test("the summary fields list Not set, the asset priority, the asset type and the function", async () => {
  const listed = await call(
    "/miravolt_api.FinancialUtilitiesService/LoadSummaryViewFields",
    "google.protobuf.Empty",
    {},
    "miravolt_api.SummaryViewFieldsData",
  );
  const fields = listed.SummaryFields;
  assert.deepEqual(fields.map((f) => [f.FieldID ?? 0, f.Display, f.CodeField ?? ""]), [
    [0, "Not set", ""],
    [12, "Asset Priority", "Hierarchy"],
    [40, "Asset Type", ""],
    [41, "Function", "Hierarchy"],
  ]);
  assert.equal(fields[1].FieldName, "SysUserHierarchy1");
  assert.ok(fields.every((f) => f.IsHierarchy === undefined && f.IsList === undefined), "the flags are the client's");
});

test("the demo user's posting parameters and tool filters are stored by name", async () => {
  const read = await call(
    "/miravolt_api.ProfileService/GetUserPreferences",
    "miravolt_api.GetUserPreferencesQuery",
    { Keys: ["PostValParameters", "PostTrans", "BatchValuation1", "Batch Expiry"] },
    "miravolt_api.GetUserPreferencesResult",
  );
  assert.deepEqual(read.Preferences.map((p) => [p.Key, p.Value]), [
    ["PostValParameters", "1/07/2023; 30/06/2024; 12; 2; 40; 0"],
    ["PostTrans", "12"],
    ["BatchValuation1", "30"],
  ]);
});

test("the value transaction types run from All to Impairment; the batch options and methods are described", async () => {
  const described = await call(
    "/miravolt_api.KnowledgeBaseService/DescribeEnumeration",
    "miravolt_api.DescribeEnumerationRequest",
    {
      EnumerationTypeNames: [
        "EnumerationType_ValueTransactionTypes",
        "EnumerationType_BatchRevaluationOptionsValues",
        "EnumerationType_BatchRevaluationMethod",
      ],
    },
    "miravolt_api.DescribeEnumerationResult",
  );
  const [types, options, methods] = described.Enumerations;
  assert.equal(types.enumerationType, "EnumerationType_ValueTransactionTypes");
  assert.deepEqual(types.values.map((v) => v.value ?? 0), [...Array(19).keys()]);
  assert.deepEqual([types.values[0].tag, types.values[3].displayValue, types.values[18].tag], ["All", "Purchase", "Impairment"]);
  assert.equal(types.values[2].displayValue, "Key Parameter Change");
  assert.deepEqual(options.values.map((v) => [v.value ?? 0, v.tag]), [
    [0, "LimitACD"],
    [1, "DepreciateByChildren"],
    [2, "DepreciateBefore"],
    [3, "SetExpiryDateForConditionValuation"],
  ]);
  assert.deepEqual(methods.values.map((v) => v.value ?? 0), [-1, 0, 1, 2]);
});

test("each tool lists the saved filters in its own context and names its filter keys", async () => {
  const found = await call(
    "/miravolt_api.ViewService/Find",
    "miravolt_api.FindQuery",
    { Context: "PostTransactionsFilters" },
    "miravolt_api.FindResult",
  );
  const rows = found.RecordSet.rows.map((r) => [r.columns[0].objectKeyValue.objectType, r.columns[0].objectKeyValue.int32Value, r.columns[1].stringValue]);
  assert.deepEqual(rows, [
    ["ObjectType_PostTransactions", 12, "Pumps in poor condition"],
    ["ObjectType_PostTransactions", 30, "Asset costs"],
  ]);
  const named = await call(
    "/miravolt_api.ViewService/GetObjectHeaders",
    "miravolt_api.GetObjectHeadersQuery",
    {
      ObjectKeys: [
        { objectType: "ObjectType_Asset", int32Value: 4 },
        { objectType: "ObjectType_BatchValuation", int32Value: 30 },
        { objectType: "ObjectType_BatchValuation", int32Value: 99 },
      ],
    },
    "miravolt_api.FindObjectHeadersResult",
  );
  assert.deepEqual(named.Headers.map((h) => [h.ObjectKey.objectType, h.ObjectName]), [
    ["ObjectType_Asset", named.Headers[0].ObjectName],
    ["ObjectType_BatchValuation", "Asset costs"],
  ]);
});

test("a preview carries a column for each chosen summary field the server lists", async () => {
  const preview = await call(
    "/miravolt_api.FinancialUtilitiesService/PreviewPostTransactions",
    "miravolt_api.FinancialToolsProcessCommand",
    {
      PostTransactionsProcessParameters: {
        MarkAsPosting: {
          Description: "Year end",
          SummaryViewFieldsData: { SummaryFields: [{ FieldID: 12, Caption: "Asset Priority" }, { FieldID: 5, Caption: "Amount" }, { FieldID: 6, Caption: "Cost Centre" }] },
        },
      },
    },
    "miravolt_api.PreviewResultSet",
  );
  const columns = preview.RecordSet.columns.map((c) => c.caption);
  assert.deepEqual(columns.slice(-2), ["Quantity", "Asset Priority"], "Amount is carried already, Cost Centre is not listed");
  assert.deepEqual(preview.RecordSet.rows.map((r) => r.columns.at(-1).stringValue), ["Asset Priority A", "Asset Priority B", "Asset Priority A"]);
});
