// What a logbook's readings editor reads of the demo organisation: the list "Unit", log book
// 1 with its unit, titled readings, three readings and its asset's next action, the standard
// actions related to a logbook, and a changed readings set read back after its save.
import assert from "node:assert/strict";
import { test } from "node:test";
import { create, fromBinary, toBinary } from "@bufbuild/protobuf";
import { timestampDate } from "@bufbuild/protobuf/wkt";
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

const loadLogBook = (id) =>
  call("LogBookService/LoadLogBook", "google.protobuf.Int32Value", { value: id }, "miravolt_api.LogBookRecord");

test("the unit list names its codes", async () => {
  const answer = await call(
    "KnowledgeBaseService/GetCodeLists",
    "miravolt_api.GetCodeListsQuery",
    { CodeListName: ["Unit"] },
    "miravolt_api.GetCodeListsResult",
  );
  assert.equal(answer.Lists.length, 1);
  assert.deepEqual(
    answer.Lists[0].Items.map((i) => [i.CodeID, i.Description]),
    [
      [901, "m"],
      [7, "h"],
      [9, "kg"],
      [11, "mm/s"],
    ],
  );
});

test("log book 1 counts hours and holds its titled readings, three readings and its asset", async () => {
  const logBook = await loadLogBook(1);
  assert.equal(logBook.LogDescription, "Pump hours");
  assert.equal(logBook.LogUnit, 7);
  assert.equal(logBook.AssetObjectKey.keyValue.value, 3, "Inlet Pump 1's");
  const set = logBook.LogbookReadingsRecordSet;
  assert.equal(set.OtherReadingDescription, "Vibration");
  assert.equal(set.OtherReadingUnit, 11);
  assert.equal(set.Reading1, "Hours");
  assert.equal(set.Reading1Unit, 7);
  assert.deepEqual(
    set.LogBookReadings.map((r) => [timestampDate(r.LogDate).toISOString().slice(0, 10), r.Reading, r.OtherReading, r.Reading1]),
    [
      ["2024-03-04", 1200, 2.5, 310],
      ["2024-03-11", 1268.5, 2.7, 378.5],
      ["2024-03-18", 1337, 3.1, 447],
    ],
  );
  assert.equal(set.AssetsByLogBook.length, 1);
  const [asset] = set.AssetsByLogBook;
  assert.equal(asset.Asset.ObjectKey.keyValue.value, 3);
  assert.equal(asset.NextLogStdAction.ObjectKey.keyValue.value, 1);
  assert.equal(asset.LogAction.ObjectKey.keyValue.value, 2);
  assert.equal(asset.NextLogMeter, 1500);

  const other = await loadLogBook(2);
  assert.equal(other.LogbookReadingsRecordSet, undefined, "log book 2 has no readings");
});

test("standard action 1 is related to log book 1 only", async () => {
  const related = (id) =>
    call("LogBookService/LoadStdActionsRelatedToLogBook", "google.protobuf.Int32Value", { value: id }, "miravolt_api.StdActionsRelatedToLogBookResult");
  const first = await related(1);
  assert.deepEqual(
    first.StdActions.map((a) => [a.ObjectName, a.ObjectKey.keyValue.value]),
    [["Service pump", 1]],
  );
  assert.equal((await related(2)).StdActions.length, 0);
});

test("a saved readings set is read back and log book 1 has an action due", async () => {
  const logBook = await loadLogBook(1);
  const changed = structuredClone(logBook.LogbookReadingsRecordSet);
  changed.LogBookReadings.push(create(message("miravolt_api.LogBookReadings"), { LogBookID: 1, Reading: 1400 }));
  const answer = await call(
    "LogBookService/UpdateLogBookRecord",
    "miravolt_api.LogBookRecordChangeSet",
    {
      LogBookObjectKey: logBook.LogBookObjectKey,
      Changes: ["LogbookReadingsRecordSet"],
      Original: logBook,
      Updated: { ...logBook, LogbookReadingsRecordSet: changed },
    },
    "miravolt_api.UpdateLogBookRecordResult",
  );
  assert.equal(answer.ChangeSetResult.Accepted, true);
  assert.equal(answer.PendingActionCount, 1);
  const read = await loadLogBook(1);
  assert.equal(read.LogbookReadingsRecordSet.LogBookReadings.length, 4);
  assert.equal(read.LogbookReadingsRecordSet.LogBookReadings[3].Reading, 1400);
  assert.equal(read.LogUnit, 7);
});
