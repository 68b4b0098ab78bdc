// Standard defect 1's response times by asset priority: the first code list named "Hierarchy"
// and its tree, the severities as demo data, and a save that gives new severities their ids.
import assert from "node:assert/strict";
import { test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const Int32Value = registry.getMessage("google.protobuf.Int32Value");
const fixture = resetServerEachTest();

async function call(path, requestType, replyType, request) {
  const reply = await grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(requestType, fromJson(requestType, request)), fixture.auth);
  assert.equal(reply.trailers["grpc-status"], "0", path);
  return toJson(replyType, fromBinary(replyType, reply.messages[0]));
}

const readDefect = () => call("StandardDefectService/GetStandardDefect", Int32Value, message("StandardDefectEntity"), 1);
const save = (severities) =>
  call("StandardDefectService/UpdateStandardDefect", message("StandardDefectRecordChangeSet"), message("ChangeSetResult"), {
    StdDefectID: 1,
    Changes: ["DefectSeverities"],
    Updated: { DefectSeverities: { Items: severities } },
  });

test("the first list named Hierarchy holds the asset priorities two levels deep", async () => {
  const { Lists } = await call("KnowledgeBaseService/GetCodeLists", message("GetCodeListsQuery"), message("GetCodeListsResult"), {
    CodeListName: ["Hierarchy"],
  });
  assert.equal(Lists[0].CodeListID, 8);
  const nodes = await call("ViewService/ListHierarchyNodes", message("ListHierarchyNodesQuery"), message("FindObjectHeadersResult"), {
    ObjectKey: { objectType: "ObjectType_Hierarchy", int32Value: -8 },
    IncludeChildren: true,
  });
  const parentOf = Object.fromEntries(nodes.Headers.map((h) => [h.ObjectName, h.ParentKey.int32Value]));
  assert.deepEqual(parentOf, { Urgent: -8, Routine: -8, "Public safety": 801 });
});

test("standard defect 1's severities carry response times, one in hours", async () => {
  const { Items } = (await readDefect()).Record.DefectSeverities;
  assert.deepEqual(
    Items.map((s) => [s.SeverityName, (s.ResponseTimes?.Items ?? []).map((t) => [t.PriorityID, t.DurationUnit])]),
    [
      ["Minor", [[802, "CalendarDurationUnit_Day"]]],
      ["Major", [[801, "CalendarDurationUnit_Hour"], [803, "CalendarDurationUnit_Day"]]],
    ],
  );
});

test("a save gives new severities ids of their own and reads back as saved", async () => {
  const kept = (await readDefect()).Record.DefectSeverities.Items[0];
  await save([
    kept,
    { SeverityID: -1, SeverityName: "Critical", ResponseTimes: { Items: [{ PriorityID: 801, SeverityID: -1, RespondIn: 4 }] } },
    { SeverityID: -2, SeverityName: "Cosmetic" },
  ]);
  const first = (await readDefect()).Record.DefectSeverities.Items;
  assert.deepEqual(first.map((s) => [s.SeverityID, s.SeverityName]), [[1, "Minor"], [100, "Critical"], [101, "Cosmetic"]]);
  assert.equal(first[1].ResponseTimes.Items[0].SeverityID, 100);
  // Saved again with the ids it was given: nothing new.
  await save(first);
  assert.deepEqual((await readDefect()).Record.DefectSeverities.Items.map((s) => s.SeverityID), [1, 100, 101]);
});
