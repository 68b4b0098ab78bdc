// The proposed e-mails of actions and requests: an action's body is HTML, a request's the JSON
// text of a rich-text delta. An object the demo does not hold is not found.
import { Code, ConnectError } from "./third_party.mjs";

function objectOf(list, idField, key, what) {
  const id = key?.int32Value ?? 0;
  const item = (list ?? []).find((o) => o[idField] === id);
  if (!item) throw new ConnectError(`${what} with id '${id}' not found`, Code.NotFound);
  return item;
}

export const emailDataHandlers = {
  "ActionService/GetEmailDataForAction": (command, { demo }) => {
    const action = objectOf(demo.data.actions, "ActionID", command.ObjectKey, "action");
    return {
      Data: {
        Subject: `Action ${action.ActionID}: ${action.Description}`,
        EmailAddress: "works@harbourside.test",
        Text: `<p>Please attend to <b>${action.Description}</b>.</p><p>Regards</p>`,
      },
    };
  },
  "RequestService/GetEmailDataForRequest": (command, { demo }) => {
    const request = objectOf(demo.data.requests, "RequestID", command.ObjectKey, "request");
    return {
      Data: {
        Subject: `Request ${request.RequestID}`,
        EmailAddress: "customer@harbourside.test",
        Text: JSON.stringify([
          { insert: request.Description, attributes: { bold: true } },
          { insert: "\nWe are looking into it.\n" },
        ]),
      },
    };
  },
};
