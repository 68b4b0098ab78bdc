// The list context "Contractors": every contractor, or the candidate sub-contractors of one
// (the other contractors without parent or under it), and a contractor's lists of
// sub-contractors and action categories.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, schema, startServer } from "./helpers.mjs";

const registry = schema();
const FindQuery = registry.getMessage("miravolt_api.FindQuery");
const FindResult = registry.getMessage("miravolt_api.FindResult");

let server;
before(async () => {
  server = await startServer([]);
});
after(() => server.stop());

async function names(request) {
  const headers = { authorization: `Bearer ${await server.token()}` };
  const answer = await grpcWebCall(server.base, "/miravolt_api.ViewService/Find", toBinary(FindQuery, fromJson(FindQuery, request)), headers);
  assert.equal(answer.trailers["grpc-status"], "0");
  const set = toJson(FindResult, fromBinary(FindResult, answer.messages[0])).RecordSet;
  const name = set.columns.findIndex((c) => c.alias === "ContractorName");
  return set.rows.map((r) => r.columns[name].stringValue);
}

const candidatesOf = (id) => ({
  And: true,
  Items: [
    { Fields: { Items: [{ Not: true, FieldName: "tblContractor.contractID", CompareOperator: "CompareOperator_EqualTo", Value: { int32Value: id } }] } },
    {
      Group: {
        And: false,
        Items: [
          {
            Fields: {
              Items: [
                { FieldName: "tblContractor.ParentID", CompareOperator: "CompareOperator_EqualTo", Value: { unknownValue: true } },
                { FieldName: "tblContractor.ParentID", CompareOperator: "CompareOperator_EqualTo", Value: { int32Value: id } },
              ],
            },
          },
        ],
      },
    },
  ],
});

test("Contractors lists every contractor, or one's candidate sub-contractors", async () => {
  assert.deepEqual(await names({ Context: "Contractors" }), [
    "Brightline Plumbing",
    "Coastal Electrical",
    "Harbour Drainage",
    "Northside Civil",
  ]);
  assert.deepEqual(await names({ Context: "Contractors", Criteria: candidatesOf(1) }), [
    "Coastal Electrical",
    "Harbour Drainage",
    "Northside Civil",
  ]);
  // Harbour Drainage works under contractor 1: not a candidate of contractor 2.
  assert.deepEqual(await names({ Context: "Contractors", Criteria: candidatesOf(2) }), ["Brightline Plumbing", "Northside Civil"]);
});

test("a contractor saved under a new name is read back and listed under it", async () => {
  const headers = { authorization: `Bearer ${await server.token()}` };
  const call = async (path, requestType, request, replyType) => {
    const type = registry.getMessage(requestType);
    const reply = await grpcWebCall(server.base, `/miravolt_api.${path}`, toBinary(type, fromJson(type, request)), headers);
    assert.equal(reply.trailers["grpc-status"], "0", `${path}: ${reply.trailers["grpc-message"]}`);
    return toJson(registry.getMessage(replyType), fromBinary(registry.getMessage(replyType), reply.messages[0]));
  };
  await call("ContractorService/UpdateContractor", "miravolt_api.UpdateContractorRecordChangeSet", {
    ContractorID: 4,
    Changes: ["ContractorName"],
    Original: { ContractorName: "Northside Civil" },
    Updated: { ContractorName: "Northside Civil Works" },
  }, "miravolt_api.ChangeSetResult");
  const entity = await call("ContractorService/GetContractor", "google.protobuf.Int32Value", 4, "miravolt_api.ContractorEntity");
  assert.equal(entity.Record.ContractorName, "Northside Civil Works");
  assert.deepEqual((await names({ Context: "Contractors" })).at(-1), "Northside Civil Works");
});
