// The demo look-up hooks of server extensions: `POST /hooks/lookup/<answer>` answers by its
// last path part with a record set of candidate values, a message, an error or a malformed
// body. The JSON bodies land in the journal like every REST call.
export const LOOKUP_PREFIX = "/hooks/lookup/";

const cell = (text) => ({ stringValue: text });
const isDefault = (flag) => ({ __Default: flag, unknownValue: {} });

const ONE_GROUP = {
  columns: [
    { caption: "Code", identity: true },
    { caption: "Description" },
    { caption: "Site" },
    { caption: "__Default" },
  ],
  rows: [
    { columns: [cell("P-100"), cell("Pump seal kit"), cell("North"), isDefault(false)] },
    { columns: [cell("P-200"), cell("Pump impeller"), cell("South"), isDefault(true)] },
    { columns: [cell("V-300"), cell("Valve actuator"), { unknownValue: {} }, isDefault(false)] },
  ],
};

const TWO_GROUPS = {
  columns: [
    { caption: "Code", group: 0, identity: true },
    { caption: "Description", group: 0 },
    { caption: "__Default", group: 0 },
    { caption: "Size", group: 1, identity: true },
    { caption: "__Default", group: 1 },
  ],
  rows: [
    { group: 0, columns: [cell("P-100"), cell("Pump seal kit"), isDefault(false)] },
    { group: 1, columns: [cell("DN50"), isDefault(false)] },
    { group: 0, columns: [cell("P-200"), cell("Pump impeller"), isDefault(true)] },
    { group: 1, columns: [cell("DN80"), isDefault(true)] },
    { group: 1, columns: [cell("DN100"), isDefault(false)] },
  ],
};

const ANSWERS = {
  "one-group": { status: 200, body: { RecordSet: ONE_GROUP } },
  "two-groups": { status: 200, body: { RecordSet: TWO_GROUPS } },
  message: { status: 200, body: { RecordSet: ONE_GROUP, message: "Values from the demo hook" } },
  "error-text": { status: 400, body: { error: "No values for this record" } },
  "error-object": { status: 400, body: { error: { message: "The hook is not configured" } } },
  "not-json": { status: 200, text: "plain text, not JSON" },
  "wrong-types": { status: 200, body: { RecordSet: "a text" } },
  "wrong-rows": { status: 200, body: { RecordSet: { columns: [], rows: {} } } },
  "wrong-cell": { status: 200, body: { RecordSet: { columns: [{ caption: "Code" }], rows: [{ columns: [{ stringValue: 7 }] }] } } },
  "wrong-group": { status: 200, body: { RecordSet: { columns: [{ caption: "Code", group: "one" }], rows: [] } } },
  empty: { status: 200, text: "" },
};

export function serveLookUpHook(res, path) {
  const answer = ANSWERS[path.slice(LOOKUP_PREFIX.length)];
  if (!answer) {
    res.writeHead(404, { "content-type": "application/json; charset=utf-8" });
    return res.end(JSON.stringify({ error: `no look-up answer ${path}` }));
  }
  res.writeHead(answer.status, { "content-type": "application/json; charset=utf-8" });
  res.end(answer.text ?? JSON.stringify(answer.body));
}
