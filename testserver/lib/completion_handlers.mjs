// Handlers of the calls that complete defects and requests and reverse the completion of
// actions and requests. They change the demo records' status and lock; unknown ids are refused.
import { Code, ConnectError } from "./third_party.mjs";

const idOf = (command, idField, keyField) => Number(command[keyField]?.int32Value ?? command[idField] ?? 0);

function find(list, field, id, what) {
  const item = (list ?? []).find((entry) => entry[field] === id);
  if (!item) throw new ConnectError(`${what} with id '${id}' not found`, Code.NotFound);
  return item;
}

function reopen(item) {
  item.Status = "Open";
  item.Lock = (item.Lock ?? []).filter((status) => status !== "Completed");
}

function complete(item) {
  item.Status = "Completed";
  item.Lock = [...new Set([...(item.Lock ?? []), "Completed"])];
}

export const completionHandlers = {
  "ActionService/ReverseActionCompletion": (command, { demo }) => {
    reopen(find(demo.data.actions, "ActionID", Number(command.ActionID ?? 0), "action"));
    return {};
  },
  "DefectService/CompleteDefect": (command, { demo }) => {
    complete(find(demo.data.defects, "DefectID", idOf(command, "DefectID", "DefectObjectKey"), "defect"));
    return {};
  },
  "RequestService/CompleteRequest": (command, { demo }) => {
    complete(find(demo.data.requests, "RequestID", idOf(command, "RequestID", "RequestObjectKey"), "request"));
    return {};
  },
  "RequestService/ReverseRequestCompletion": (command, { demo }) => {
    reopen(find(demo.data.requests, "RequestID", Number(command.RequestID ?? 0), "request"));
    return {};
  },
};
