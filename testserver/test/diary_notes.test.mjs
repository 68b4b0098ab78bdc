// An action's diary notes are listed in the order they were added, edited and removed.
import assert from "node:assert/strict";
import { test } from "node:test";
import { create, fromBinary, toBinary } from "@bufbuild/protobuf";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const wrapper = (name) => registry.getMessage(`google.protobuf.${name}`);

const fixture = resetServerEachTest();

async function send(path, schemaOf, body) {
  return grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(schemaOf, create(schemaOf, body)), fixture.auth);
}

async function notesOf(actionId) {
  const answer = await send("ActionDiaryService/GetDiaries", message("GetDiariesCommand"), { ActionID: actionId });
  assert.equal(answer.trailers["grpc-status"], "0", answer.trailers["grpc-message"]);
  return fromBinary(message("GetDiariesResult"), answer.messages[0]).Diaries;
}

test("the notes of an action come in order; an edit changes the text, a delete removes the note", async () => {
  const notes = await notesOf(1);
  assert.deepEqual(notes.map((d) => d.DiaryID), [1, 2, 3, 4]);
  assert.equal(notes[1].Content.length, 19);
  assert.equal(notes[2].Content.length, 20);
  assert.equal(notes[1].User, "");
  assert.equal(notes[3].User, "noone");
  assert.ok(notes[3].CreateTime.seconds < 0n);
  assert.deepEqual(await notesOf(4), []);

  const edited = await send("ActionDiaryService/UpdateDiary", message("UpdateDiaryCommand"), {
    Diary: { DiaryID: 2, ActionID: 1, Content: "Pump primed at 10 am", User: "someone else" },
  });
  assert.equal(edited.trailers["grpc-status"], "0", edited.trailers["grpc-message"]);
  const after = await notesOf(1);
  assert.equal(after[1].Content, "Pump primed at 10 am");
  assert.equal(after[1].User, "");

  const removed = await send("ActionDiaryService/DeleteDiary", wrapper("Int32Value"), { value: 3 });
  assert.equal(removed.trailers["grpc-status"], "0", removed.trailers["grpc-message"]);
  assert.deepEqual((await notesOf(1)).map((d) => d.DiaryID), [1, 2, 4]);
  const again = await send("ActionDiaryService/DeleteDiary", wrapper("Int32Value"), { value: 3 });
  assert.equal(again.trailers["grpc-status"], "5");
  const unknownEdit = await send("ActionDiaryService/UpdateDiary", message("UpdateDiaryCommand"), { Diary: { DiaryID: 99 } });
  assert.equal(unknownEdit.trailers["grpc-status"], "5");
});
