// The attribute set of asset type 4 ("Pipe") and the defect element lists of asset attribute
// sets, over the record handlers' attribute sets and code lists.
import { creationHandlers } from "./creation_handlers.mjs";
import { zirePlusHandlers } from "./zire_plus_handlers.mjs";

// Set 4 "Pipes": two dimensions in metres ("m", code 901 of the list "Unit") and kilograms
// (code 9), one condition attribute and one user text field. Answered for either attribute
// type a client asks with (the attribute set itself, or assets).
export const PIPE_ATTRIBUTE_SET = Object.freeze({
  AttributeID: 4,
  AttributeDescription: "Pipes",
  AttributeType: "ObjectType_Asset",
  ConditionType: "ConditionType_WeightedAverage",
  Fields: [
    { FieldName: "Dimension1", Caption: "Length", Order: 1, DimensionValue: { CodeID: 901, CodeDescription: "m" } },
    { FieldName: "Dimension2", Caption: "Mass", Order: 2, DimensionValue: { CodeID: 9, CodeDescription: "kg" } },
    {
      FieldName: "Attribute1",
      Caption: "Wall condition",
      Order: 3,
      WeightedValue: { CodeListID: 40, Weight: 1, CodeListDescription: "Percent in Condition" },
    },
    { FieldName: "UserText1", Caption: "Material", Order: 4, SimpleValue: {} },
  ],
  ElementList: { CodeListID: -1, CodeListDescription: "<Empty>" },
});

// The code lists named "ElementList", answered only when asked for by that name.
export const ELEMENT_LISTS = Object.freeze([
  { CodeListID: 61, CodeListName: "ElementList", Description: "Pipe elements", Items: [{ CodeID: 611, CodeListID: 61, Description: "Joint" }] },
  { CodeListID: 62, CodeListName: "ElementList", Description: "Building elements", Items: [{ CodeID: 621, CodeListID: 62, Description: "Roof" }] },
]);

const baseGetSet = creationHandlers["KnowledgeBaseService/GetAttributeSetById"];
const baseGetCodeLists = zirePlusHandlers["KnowledgeBaseService/GetCodeLists"];

export const attributeSetEditorHandlers = {
  "KnowledgeBaseService/GetAttributeSetById": (query, context) => {
    if (Number(query.AttributeSetKey?.int32Value ?? 0) === PIPE_ATTRIBUTE_SET.AttributeID)
      return { AttributeSet: structuredClone(PIPE_ATTRIBUTE_SET) };
    return baseGetSet(query, context);
  },
  "KnowledgeBaseService/GetCodeLists": (query, context) => {
    const answer = baseGetCodeLists(query, context);
    const names = (query.CodeListName ?? []).map((n) => String(n).toLowerCase());
    if (query.System || !names.includes("elementlist")) return answer;
    return { Lists: [...(answer.Lists ?? []), ...structuredClone(ELEMENT_LISTS)] };
  },
};
