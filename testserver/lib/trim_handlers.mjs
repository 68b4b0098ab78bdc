// The records-management (TRIM) service: the connection status, the credentials the server
// reaches the records manager with, the record types and a search over demo records; and the
// barcode find of the assets' list ("v_Assets.Barcode" equal to a text).
import { Code, ConnectError } from "./third_party.mjs";

// The demo records: one without a record type, one without a DocType, one without DateCreated.
export const TRIM_RECORDS = Object.freeze([
  {
    RecordNumber: "REC/24/0001",
    Title: "Inlet pump maintenance manual",
    DateCreated: { value: "2024-03-05T04:07:09.123Z" },
    Uri: "9000000001",
    DocType: "PDF",
    RecordType: "Document",
    DateRegistered: "2024-03-05T04:07:09Z",
  },
  {
    RecordNumber: "REC/24/0002",
    Title: "Pump station north wiring diagram",
    DateCreated: { value: "2024-06-10T10:00:00.123456Z" },
    Uri: "9000000002",
    DocType: "Drawing",
    RecordType: "",
    DateRegistered: "2024-06-10T10:00:00Z",
  },
  {
    RecordNumber: "REC/23/0140",
    Title: "Treatment plant pump warranty",
    DateCreated: { value: "2023-11-20T23:30:00Z" },
    Uri: "9000000140",
    DocType: "",
    RecordType: "Contract",
    DateRegistered: "2023-11-21T00:00:00Z",
  },
  {
    RecordNumber: "REC/22/0007",
    Title: "Archived survey notes",
    Uri: "9000000007",
    DocType: "Word",
    RecordType: "Document",
    DateRegistered: "2022-02-01T00:00:00Z",
  },
]);

export const TRIM_RECORD_TYPES = Object.freeze(["Document", "Contract", "Folder"]);

// The assets' barcodes, by asset id.
export const ASSET_BARCODES = Object.freeze({ 3: "12345" });

function seconds(stamp) {
  if (!stamp) return undefined;
  return Date.parse(typeof stamp === "string" ? stamp : stamp.seconds ? Number(stamp.seconds) * 1000 : stamp) / 1000;
}

function stampSeconds(timestamp) {
  if (timestamp === undefined || timestamp === null) return undefined;
  if (typeof timestamp === "string") return Date.parse(timestamp) / 1000;
  return Number(timestamp.seconds ?? 0);
}

function trimState(demo) {
  demo.data.trim ??= { user: "trimadmin" };
  return demo.data.trim;
}

function barcodeCriterion(criteria) {
  for (const item of criteria?.Items ?? []) {
    for (const field of item.Fields?.Items ?? item.FieldList?.Items ?? []) {
      if (field.FieldName === "v_Assets.Barcode" && field.CompareOperator === "CompareOperator_EqualTo")
        return field.Value?.stringValue ?? "";
    }
  }
  return undefined;
}

export const trimHandlers = {
  // The connection status; the setting trimStatusError fails it with that message.
  "TrimService/CheckTrimStatus": (_req, { demo }) => {
    if (demo.settings.trimStatusError) throw new ConnectError(demo.settings.trimStatusError, Code.Unavailable);
    return { CurrentUser: trimState(demo).user, DatabaseId: "HR", DatabaseName: "Harbourside Records" };
  },

  // Remembers the user name (the password is dropped); the setting trimCredentialsError fails it.
  "TrimService/SendTrimCredentials": (query, { demo }) => {
    if (demo.settings.trimCredentialsError)
      throw new ConnectError(demo.settings.trimCredentialsError, Code.InvalidArgument);
    trimState(demo).user = query.UserName ?? "";
    return {};
  },

  "TrimService/GetRecordTypes": () => ({ RecordTypes: [...TRIM_RECORD_TYPES] }),

  // Filters by a part of the record number, a word of the title, the record type and the
  // registration dates (from and to, both inclusive).
  "TrimService/SearchTrimDocuments": (query) => {
    const number = (query.RecordNumber ?? "").toLowerCase();
    const word = (query.TitleWord ?? "").toLowerCase();
    const type = query.RecordType ?? "";
    const from = stampSeconds(query.DateRegisteredFrom);
    const to = stampSeconds(query.DateRegisteredTo);
    const found = TRIM_RECORDS.filter((r) => {
      const registered = seconds(r.DateRegistered);
      return (
        r.RecordNumber.toLowerCase().includes(number) &&
        (word === "" || r.Title.toLowerCase().split(/\s+/).includes(word)) &&
        (type === "" || r.RecordType === type) &&
        (from === undefined || registered >= from) &&
        (to === undefined || registered <= to + 86399)
      );
    });
    return {
      TrimDocuments: found.map(({ DateRegistered, ...record }) => structuredClone(record)),
    };
  },
};

// The Find of "Assets" with a barcode criterion: the assets of that barcode, over `baseFind`.
export function barcodeFindHandlers(baseFind) {
  return {
    "ViewService/Find": (query, context) => {
      const barcode = query.Context === "Assets" ? barcodeCriterion(query.Criteria) : undefined;
      if (barcode === undefined) return baseFind(query, context);
      const ids = new Set(
        Object.entries(ASSET_BARCODES)
          .filter(([, code]) => code === barcode)
          .map(([id]) => Number(id)),
      );
      const found = baseFind({ ...query, Criteria: undefined }, context);
      const set = found.RecordSet;
      set.rows = set.rows.filter((row) => ids.has(row.columns[0].objectKeyValue?.int32Value));
      set.count = set.totalCount = set.rows.length;
      return found;
    },
  };
}
