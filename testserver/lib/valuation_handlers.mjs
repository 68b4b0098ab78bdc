// The valuation transactions of asset 6 (ViewService/Find of "ValuationTransactionsForAsset" with
// its key); every other find goes on to the handlers before.
import { TRUNK_MAIN_TRANSACTIONS } from "./valuation_demo.mjs";

const COLUMNS = [
  {
    alias: "ID",
    caption: "Transaction",
    valueType: "ValueType_ObjectKey",
    index: 0,
    identity: true,
    relation: { path: "ID", objectType: "ObjectType_ValuationTransaction" },
  },
  { alias: "TransactionType", caption: "Type", valueType: "ValueType_String", index: 1 },
  { alias: "Comments", caption: "Comments", valueType: "ValueType_String", index: 2 },
];

// `find` answers every other query.
export function valuationHandlers(find) {
  return {
    "ViewService/Find": (query, context) => {
      if (query.Context !== "ValuationTransactionsForAsset" || (query.ParameterObjectKey?.int32Value ?? 0) !== 6)
        return find(query, context);
      const rows = TRUNK_MAIN_TRANSACTIONS.map((t) => ({
        columns: [
          { objectKeyValue: { objectType: "ObjectType_ValuationTransaction", int32Value: t.id } },
          { stringValue: t.type },
          { stringValue: t.comments },
        ],
      }));
      return { RecordSet: { columns: structuredClone(COLUMNS), rows, count: rows.length, totalCount: rows.length } };
    },
  };
}
