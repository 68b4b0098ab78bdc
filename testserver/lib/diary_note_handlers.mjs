// Handlers of an action's diary notes: the notes of an action in the order they were added, a
// note's new text, and its removal (an unknown note is not found).
import { Code, ConnectError } from "./third_party.mjs";

function diaryNotFound(id) {
  return new ConnectError(`Diary with id '${id}' not found`, Code.NotFound);
}

export const diaryNoteHandlers = {
  "ActionDiaryService/GetDiaries": (command, { demo }) => {
    const actionId = command.ActionID ?? 0;
    return { Diaries: demo.data.diaries.filter((d) => d.ActionID === actionId).map((d) => structuredClone(d)) };
  },
  // Only the text changes; the author and the creation time stay the server's.
  "ActionDiaryService/UpdateDiary": (command, { demo }) => {
    const id = command.Diary?.DiaryID ?? 0;
    const stored = demo.data.diaries.find((d) => d.DiaryID === id);
    if (!stored) throw diaryNotFound(id);
    stored.Content = command.Diary.Content ?? "";
    return { DiaryID: id };
  },
  "ActionDiaryService/DeleteDiary": (id, { demo }) => {
    const index = demo.data.diaries.findIndex((d) => d.DiaryID === (id ?? 0));
    if (index < 0) throw diaryNotFound(id ?? 0);
    demo.data.diaries.splice(index, 1);
    return { DiaryID: id };
  },
};
