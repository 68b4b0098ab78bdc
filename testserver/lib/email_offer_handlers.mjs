// The list context the e-mail offer for an action made from a new defect reads: the actions
// related to a defect (the action the defect names), with an "ID" column of action keys.
import { findToolHandlers } from "./find_tool_handlers.mjs";

const baseFind = findToolHandlers["ViewService/Find"];

export const emailOfferHandlers = {
  "ViewService/Find": (query, context) => {
    if (query.Context !== "ActionsRelatedToDefect") return baseFind(query, context);
    const id = query.ParameterObjectKey?.int32Value ?? 0;
    // The actions the demo relations pair with the defect (defect 2 and action 4 at start).
    const related = new Set();
    for (const { a, b } of context.demo.data.relations ?? []) {
      const isDefect = (k) => k?.objectType === "ObjectType_Defect" && k?.int32Value === id;
      const other = isDefect(a) ? b : isDefect(b) ? a : undefined;
      if (other?.objectType === "ObjectType_Action") related.add(other.int32Value);
    }
    const actions = context.demo.data.actions.filter((a) => related.has(a.ActionID));
    return {
      RecordSet: {
        columns: [
          { alias: "__TITLE", caption: "Title", valueType: "ValueType_String", index: 0 },
          {
            alias: "ID",
            caption: "ID",
            valueType: "ValueType_Int32",
            identity: true,
            index: 1,
            relation: { path: "ID", objectType: "ObjectType_Action" },
          },
        ],
        rows: actions.map((a) => ({
          columns: [{ stringValue: a.Description }, { objectKeyValue: { objectType: "ObjectType_Action", int32Value: a.ActionID } }],
        })),
        contextDescriptor: { Context: "ActionsRelatedToDefect", ResultObjectType: "ObjectType_Action" },
        cursor: { more: false },
        count: actions.length,
        totalCount: actions.length,
      },
    };
  },
};
