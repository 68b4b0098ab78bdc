// The code list editor's saves (new ids from 100, a recalculation job for Condition lists)
// and the mobile flag of saved filters.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, schema, startServer } from "./helpers.mjs";

const registry = schema();
let server;
before(async () => {
  server = await startServer([]);
});
after(() => server.stop());

async function call(service, method, requestType, resultType, request) {
  const headers = { authorization: `Bearer ${await server.token()}` };
  const input = registry.getMessage(`miravolt_api.${requestType}`) ?? registry.getMessage(requestType);
  const output = registry.getMessage(`miravolt_api.${resultType}`) ?? registry.getMessage(resultType);
  const answer = await grpcWebCall(server.base, `/miravolt_api.${service}/${method}`, toBinary(input, fromJson(input, request)), headers);
  const status = answer.trailers["grpc-status"];
  if (status !== "0") return { status };
  return { status, value: answer.messages[0] ? toJson(output, fromBinary(output, answer.messages[0])) : undefined };
}

const lists = async () => (await call("KnowledgeBaseService", "GetCodeLists", "GetCodeListsQuery", "GetCodeListsResult", {})).value.Lists;

test("every list carries its kind, and each of the four kinds has a list", async () => {
  const all = await lists();
  const kinds = new Set(all.map((l) => l.Type ?? "CodeListType_System"));
  for (const kind of ["CodeListType_Condition", "CodeListType_Element", "CodeListType_User", "CodeListType_System"]) assert.ok(kinds.has(kind), kind);
});

test("a new list gets id 100 and is listed as saved; a Condition update answers a recalculation job", async () => {
  const created = await call("KnowledgeBaseService", "CreateCodeList", "CreateCodeListCommand", "google.protobuf.Int32Value", {
    ChangeSet: { CodeListID: 0, Changes: ["Description", "Items", "Type"], Updated: { Description: "Colours", Type: "CodeListType_User", Items: [{ Description: "Red" }] } },
  });
  assert.equal(created.value, 100);
  const saved = (await lists()).find((l) => l.CodeListID === 100);
  assert.equal(saved.Description, "Colours");
  assert.deepEqual(saved.Items.map((i) => i.Description), ["Red"]);

  const condition = await call("KnowledgeBaseService", "UpdateCodeList", "UpdateCodeListRecordChangeSet", "ChangeSetResult", {
    CodeListID: 1, Changes: ["Description", "Items"], Updated: { Description: "Condition", Items: [{ CodeID: 1, Description: "Good", Weight: 80 }] },
  });
  assert.equal(condition.value.JobKey.jobType, "JobType_ConditionRecalculation");
  assert.equal((await lists()).find((l) => l.CodeListID === 1).Items[0].Weight, 80);
  const user = await call("KnowledgeBaseService", "UpdateCodeList", "UpdateCodeListRecordChangeSet", "ChangeSetResult", {
    CodeListID: 100, Changes: ["Description", "Items"], Updated: { Description: "Colours", Items: [] },
  });
  assert.equal(user.value.JobKey, undefined);
  const missing = await call("KnowledgeBaseService", "UpdateCodeList", "UpdateCodeListRecordChangeSet", "ChangeSetResult", { CodeListID: 999 });
  assert.notEqual(missing.status, "0");
});

test("the mobile flag is kept per filter and answered by ListFilters; an unknown filter is refused", async () => {
  const flag = async () =>
    (await call("ViewService", "ListFilters", "ListFiltersQuery", "ListFiltersResult", { FilterIDs: [12] })).value.Filters[0].IsAvailableToMobile ?? false;
  assert.equal(await flag(), true);
  assert.equal((await call("ViewService", "MarkAsAvailableToMobile", "MarkAsAvailableToMobileCommand", "google.protobuf.Empty", { FilterID: 12, IsAvailable: false })).status, "0");
  assert.equal(await flag(), false);
  assert.notEqual((await call("ViewService", "MarkAsAvailableToMobile", "MarkAsAvailableToMobileCommand", "google.protobuf.Empty", { FilterID: 9999, IsAvailable: true })).status, "0");
});
