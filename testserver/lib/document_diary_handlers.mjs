// Handlers of the add-document and add-diary calls: a registered document answers its new id
// and where to upload its content; a diary note joins its action's notes.
import { Code, ConnectError } from "./third_party.mjs";
import { nextId } from "./change_set_handlers.mjs";

export const documentDiaryHandlers = {
  // Registers a document on its owner (kept in demo.data.addedDocuments, newest last); the
  // content goes to the upload address afterwards. A document needs an owner and a description.
  "DocumentService/AddDocument": (command, { demo, address }) => {
    if (!command.ObjectKey?.objectType || command.ObjectKey.objectType === "ObjectType_None")
      throw new ConnectError("a document needs an owner", Code.InvalidArgument);
    if (!String(command.DocumentDescription ?? "").trim())
      throw new ConnectError("No document description was set", Code.InvalidArgument);
    const id = nextId(demo, "ObjectType_Document");
    const document = {
      ObjectKey: structuredClone(command.ObjectKey),
      DocumentID: id,
      DocumentDescription: command.DocumentDescription,
      ContentType: command.ContentType ?? "",
      ContentLength: command.ContentLength ?? "0",
      UploadStatus: "UploadStatus_NotStarted",
      ...(command.CreateTime ? { CreateTime: command.CreateTime } : {}),
    };
    demo.data.addedDocuments.push({ ...structuredClone(document), LinkExistingDocument: Boolean(command.LinkExistingDocument), Address: command.Address ?? "" });
    return { Document: document, UploadUri: `${address}/uploads/${id}`, UploadMethod: "PUT", UploadHeaders: {} };
  },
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
