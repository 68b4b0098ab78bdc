// ChangeDocumentDescription: the new description of a demo or an added document, kept in the
// run's data so that GetDocuments answers it from then on.
import { Code, ConnectError } from "./third_party.mjs";

const keyText = (key) => `${key?.objectType ?? ""}/${key?.int32Value ?? 0}/${key?.stringValue ?? ""}`;

function changes(demo) {
  demo.data.documentDescriptions ??= {};
  return demo.data.documentDescriptions;
}

// The documents with their changed descriptions.
export function withChangedDescriptions(demo, documents) {
  const changed = changes(demo);
  return documents.map((d) => {
    const description = changed[`${keyText(d.ObjectKey)}#${d.DocumentID}`];
    return description === undefined ? d : { ...d, DocumentDescription: description };
  });
}

export const documentDescriptionHandlers = {
  "DocumentService/ChangeDocumentDescription": (command, { demo }) => {
    if (!command.DocumentID) throw new ConnectError("a document needs its id", Code.InvalidArgument);
    if (!String(command.DocumentDescription ?? "").trim())
      throw new ConnectError("No document description was set", Code.InvalidArgument);
    changes(demo)[`${keyText(command.ObjectKey)}#${command.DocumentID}`] = command.DocumentDescription;
    return {};
  },
};
