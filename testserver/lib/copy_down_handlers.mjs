// Handlers of the copy-down of field values: the fields an asset or asset type can copy down
// to its children, and the names chosen (kept in the order received).
import { Code, ConnectError } from "./third_party.mjs";

const FIELD_DEFINITIONS = [
  { FieldName: "Condition", Caption: "Condition" },
  { FieldName: "DepartmentID", Caption: "Department" },
  { FieldName: "InstallDate", Caption: "Install date" },
];

const keyOf = (key) => `${key?.objectType ?? ""}:${key?.int32Value ?? 0}`;

export const copyDownHandlers = {
  "KnowledgeBaseService/GetCopyDownFieldNames": (request, { demo }) => {
    const known = demo.data.copyDown[keyOf(request.ObjectKey)];
    if (known === undefined) throw new ConnectError(`no object ${keyOf(request.ObjectKey)}`, Code.NotFound);
    return { FieldDefinitions: known ? structuredClone(FIELD_DEFINITIONS) : [], hasChildren: known };
  },

  "KnowledgeBaseService/SetCopyDownFieldNames": (command, { demo }) => {
    if (!demo.data.copyDown[keyOf(command.ObjectKey)]) throw new ConnectError("no children to copy down to", Code.FailedPrecondition);
    const names = command.FieldNames ?? [];
    const unknown = names.filter((n) => !FIELD_DEFINITIONS.some((d) => d.FieldName === n));
    if (unknown.length > 0) throw new ConnectError(`fields not copied down: ${unknown.join(", ")}`, Code.InvalidArgument);
    demo.data.copiedDown.push({ ObjectKey: command.ObjectKey, FieldNames: names });
    return {};
  },
};
