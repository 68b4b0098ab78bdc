// Handlers of the add-diary call: a diary note joins its action's notes (the add-document call
// is in document_uploads.mjs).
import { Code, ConnectError } from "./third_party.mjs";
import { nextId } from "./change_set_handlers.mjs";

export const documentDiaryHandlers = {
  // Adds the note to the action's diary; answers the note's new id.
  "ActionDiaryService/AddDiary": (command, { demo }) => {
    const diary = command.Diary ?? {};
    const actionId = diary.ActionID ?? 0;
    if (!demo.data.actions.some((a) => a.ActionID === actionId))
      throw new ConnectError(`Action with id '${actionId}' not found`, Code.NotFound);
    if (!String(diary.Content ?? "").trim()) throw new ConnectError("a diary note needs its content", Code.InvalidArgument);
    const id = nextId(demo, "ObjectType_DiaryEntry");
    demo.data.diaries.push({ ...structuredClone(diary), DiaryID: id });
    return { DiaryID: id };
  },
};
