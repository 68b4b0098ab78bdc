// Defect 1 ("Bearing noise on drive end") with its standard defect's severities and response
// dates, standard defect 1's own severities, and the defect notes of action 4.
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

async function send(path, requestType, request) {
  const headers = { authorization: `Bearer ${await server.token()}` };
  return grpcWebCall(server.base, `/miravolt_api.${path}`, toBinary(requestType, fromJson(requestType, request)), headers);
}

async function call(path, requestType, replyType, request) {
  const reply = await send(path, requestType, request);
  assert.equal(reply.trailers["grpc-status"], "0", path);
  return toJson(replyType, fromBinary(replyType, reply.messages[0]));
}

test("defect 1 names its standard defect, asset priority and severity", async () => {
  const defect = await call("DefectService/GetDefect", Int32Value, message("DefectEntity"), 1);
  assert.equal(defect.Record.DefectDescription, "Bearing noise on drive end");
  assert.equal(defect.Record.StdDefectID, 1);
  assert.equal(defect.Record.SeverityID, 1);
  assert.equal(defect.SysUserHierarchy1, 3);
});

test("standard defect 1's severities come Major first, each scored for the asset priority", async () => {
  const { Severities } = await call(
    "KnowledgeBaseService/ListStandardDefectResponses",
    message("ListStandardDefectResponsesQuery"),
    message("ListStandardDefectResponsesResult"),
    { StdDefectIDs: [1] },
  );
  assert.deepEqual(
    Severities.map((s) => [s.SeverityID, s.Severity, s.Ordr, s.Responses.map((r) => [r.HierarchyID, r.Score])]),
    [
      [2, "Major", 2, [[3, 80]]],
      [1, "Minor", 1, [[3, 40]]],
    ],
  );
  const none = await call(
    "KnowledgeBaseService/ListStandardDefectResponses",
    message("ListStandardDefectResponsesQuery"),
    message("ListStandardDefectResponsesResult"),
    { StdDefectIDs: [9] },
  );
  assert.deepEqual(none.Severities ?? [], []);
});

test("the response date is answered per defect and severity, repeating the question", async () => {
  const { Results } = await call(
    "DefectService/CalculateDefectResponseDate",
    message("CalculateDefectResponseDateRequest"),
    message("CalculateDefectResponseDateResponse"),
    { Parameters: [{ DefectID: 1, SeverityID: 1 }, { DefectID: 1, SeverityID: 2 }] },
  );
  assert.deepEqual(
    Results.map((r) => [r.Parameters, r.ResponseDate.value]),
    [
      [{ DefectID: 1, SeverityID: 1 }, "2024-03-18T00:00:00Z"],
      [{ DefectID: 1, SeverityID: 2 }, "2024-03-06T00:00:00Z"],
    ],
  );
  const unknown = await send("DefectService/CalculateDefectResponseDate", message("CalculateDefectResponseDateRequest"), {
    Parameters: [{ DefectID: 99, SeverityID: 1 }],
  });
  assert.equal(unknown.trailers["grpc-status"], "5");
});

test("standard defect 1 lists its severities and its default", async () => {
  const entity = await call("StandardDefectService/GetStandardDefect", Int32Value, message("StandardDefectEntity"), 1);
  assert.equal(entity.Record.DefaultSeverityID, 1);
  assert.deepEqual(
    entity.Record.DefectSeverities.Items.map((s) => s.SeverityName),
    ["Minor", "Major"],
  );
});

test("action 4's defect details name defect 2 with its notes, by caption", async () => {
  const { RecordSet } = await call("ViewService/Find", message("FindQuery"), message("FindResult"), {
    Context: "DefectsDetailsRelatedToAction",
    ParameterObjectKey: { objectType: "ObjectType_Action", int32Value: 4 },
    WithoutDefaultCriteria: true,
  });
  const at = (caption) => RecordSet.columns.find((c) => c.caption === caption).index ?? 0;
  assert.deepEqual(
    RecordSet.rows.map((r) => [r.columns[at("Defect ID")].int32Value, r.columns[at("Defect Description")].stringValue, r.columns[at("Defect Notes")].stringValue]),
    [[2, "Weeping flange joint", "Flange bolts corroded"]],
  );
  const other = await call("ViewService/Find", message("FindQuery"), message("FindResult"), {
    Context: "DefectsDetailsRelatedToAction",
    ParameterObjectKey: { objectType: "ObjectType_Action", int32Value: 5 },
  });
  assert.deepEqual(other.RecordSet.rows ?? [], []);
});
