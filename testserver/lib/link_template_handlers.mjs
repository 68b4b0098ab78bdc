// CustomHyperlinkService handlers: the organisation's link templates (custom hyperlink
// definitions), kept in memory on the demo data so that a reset restores the two demo ones,
// and the evaluation of a template's four expressions against a demo asset.
//
// The demo expression language: a text is a sum of terms joined by "+", each a quoted text
// ("Pump ") or a field of the record in brackets ([AssetDescription]); the availability and
// enable expressions are `true`, `false` or a comparison of two sums with "==" or "!=". Every
// unknown field is an error of its own, so `[Colour] == [Size]` gives two errors for one
// expression. Key id 0 evaluates against no record (every field is empty); an id without an
// asset answers NOT_FOUND.
import { Code, ConnectError } from "./third_party.mjs";

export const DEMO_LINK_TEMPLATES = Object.freeze([
  {
    CustomHyperlinkID: "5f0c3a10-2b4e-11ef-9a61-0242ac120002",
    Name: "Asset register page",
    ObjectType: "ObjectType_Asset",
    IsAvailableExpression: "true",
    IsEnabledExpression: '[Status] == "Existing"',
    TitleExpression: '"Register: " + [AssetDescription]',
    LinkExpression: '"https://assets.harbourside.test/register/" + [AssetID]',
  },
  {
    // Fails in both of its conditions (the enable expression twice), and its link is a file
    // address, which the client does not open.
    CustomHyperlinkID: "7a91e6c4-2b4e-11ef-9a61-0242ac120002",
    Name: "Drawing on the file server",
    ObjectType: "ObjectType_Asset",
    IsAvailableExpression: '[DrawingNumber] != ""',
    IsEnabledExpression: "[Colour] == [Size]",
    TitleExpression: '"Drawing " + [BusinessID]',
    LinkExpression: '"file:///srv/drawings/" + [BusinessID] + ".pdf"',
  },
]);

function templatesOf(demo) {
  demo.data.linkTemplates ??= structuredClone(DEMO_LINK_TEMPLATES);
  return demo.data.linkTemplates;
}

// The fields an expression may name, of the asset or of no record.
function recordFields(demo, key) {
  const id = Number(key?.int32Value ?? 0);
  if (id === 0) return { AssetID: "", AssetDescription: "", BusinessID: "", Status: "" };
  const asset = demo.assets.get(id);
  if (!asset) throw new ConnectError(`asset with id '${id}' not found`, Code.NotFound);
  return {
    AssetID: String(asset.AssetID),
    AssetDescription: asset.Record?.AssetDescription ?? "",
    BusinessID: asset.Record?.BusinessID ?? "",
    Status: asset.Status ?? "",
  };
}

// Splits an expression into quoted texts, bracketed fields, words and operators; a text it
// cannot read is one error.
function tokens(text) {
  const out = [];
  const pattern = /\s*(?:"([^"]*)"|\[([^\]]*)\]|(==|!=|\+)|([A-Za-z]+))/y;
  let at = 0;
  while (at < text.length) {
    if (/^\s*$/.test(text.slice(at))) break;
    pattern.lastIndex = at;
    const match = pattern.exec(text);
    if (!match) return { error: `Syntax error at position ${at + 1}` };
    at = pattern.lastIndex;
    if (match[1] !== undefined) out.push({ kind: "text", value: match[1] });
    else if (match[2] !== undefined) out.push({ kind: "field", value: match[2] });
    else if (match[3] !== undefined) out.push({ kind: "operator", value: match[3] });
    else out.push({ kind: "word", value: match[4] });
  }
  return { tokens: out };
}

// A sum of terms: its text and the errors of its unknown fields.
function sum(parts, fields, errors) {
  let value = "";
  let expectTerm = true;
  for (const part of parts) {
    if (expectTerm) {
      if (part.kind === "text") value += part.value;
      else if (part.kind === "field") {
        if (Object.hasOwn(fields, part.value)) value += fields[part.value];
        else errors.push(`Unknown field [${part.value}]`);
      } else {
        errors.push(`Unexpected '${part.value}'`);
        return value;
      }
    } else if (part.kind !== "operator" || part.value !== "+") {
      errors.push(`Expected '+' before '${part.value}'`);
      return value;
    }
    expectTerm = !expectTerm;
  }
  if (expectTerm) errors.push(parts.length === 0 ? "The expression is empty" : "The expression ends with '+'");
  return value;
}

function evaluateText(expression, fields) {
  const read = tokens(expression ?? "");
  if (read.error) return { errors: [read.error], value: "" };
  const errors = [];
  const value = sum(read.tokens, fields, errors);
  // A text with errors evaluates to nothing.
  return { errors, value: errors.length > 0 ? "" : value };
}

function evaluateCondition(expression, fields) {
  const read = tokens(expression ?? "");
  if (read.error) return { errors: [read.error], value: false };
  const parts = read.tokens;
  if (parts.length === 1 && parts[0].kind === "word" && /^(true|false)$/i.test(parts[0].value)) {
    return { errors: [], value: parts[0].value.toLowerCase() === "true" };
  }
  const at = parts.findIndex((p) => p.kind === "operator" && p.value !== "+");
  if (at < 0) return { errors: ["Expected true, false or a comparison with == or !="], value: false };
  const errors = [];
  const left = sum(parts.slice(0, at), fields, errors);
  const right = sum(parts.slice(at + 1), fields, errors);
  const equal = left === right;
  return { errors, value: parts[at].value === "==" ? equal : !equal };
}

export function evaluateLinkTemplate(definition, fields) {
  const available = evaluateCondition(definition.IsAvailableExpression, fields);
  const enabled = evaluateCondition(definition.IsEnabledExpression, fields);
  const title = evaluateText(definition.TitleExpression, fields);
  const link = evaluateText(definition.LinkExpression, fields);
  const errors = [
    ...available.errors.map((Error) => ({ Expression: "AvailableExpression", Error })),
    ...enabled.errors.map((Error) => ({ Expression: "EnableExpression", Error })),
    ...title.errors.map((Error) => ({ Expression: "TitleExpression", Error })),
    ...link.errors.map((Error) => ({ Expression: "LinkExpression", Error })),
  ];
  return {
    Value: {
      CustomHyperlinkID: definition.CustomHyperlinkID ?? "",
      IsAvailable: available.errors.length === 0 && available.value,
      IsEnabled: enabled.errors.length === 0 && enabled.value,
      Title: title.value,
      Link: link.value,
    },
    Errors: errors,
  };
}

function definitionOf(command) {
  const definition = command.Definition;
  if (!definition?.CustomHyperlinkID) {
    throw new ConnectError("a link template needs its CustomHyperlinkID", Code.InvalidArgument);
  }
  return structuredClone(definition);
}

export const linkTemplateHandlers = {
  "CustomHyperlinkService/GetHyperlinks": (_request, { demo }) => ({ Items: structuredClone(templatesOf(demo)) }),

  "CustomHyperlinkService/CreateHyperlink": (command, { demo }) => {
    const definition = definitionOf(command);
    const templates = templatesOf(demo);
    if (templates.some((t) => t.CustomHyperlinkID === definition.CustomHyperlinkID)) {
      throw new ConnectError(`link template '${definition.CustomHyperlinkID}' already exists`, Code.AlreadyExists);
    }
    if (!definition.Name) throw new ConnectError("a link template needs a name", Code.InvalidArgument);
    templates.push(definition);
    return {};
  },

  "CustomHyperlinkService/UpdateHyperlink": (command, { demo }) => {
    const definition = definitionOf(command);
    const templates = templatesOf(demo);
    const at = templates.findIndex((t) => t.CustomHyperlinkID === definition.CustomHyperlinkID);
    if (at < 0) throw new ConnectError(`link template '${definition.CustomHyperlinkID}' not found`, Code.NotFound);
    templates[at] = definition;
    return {};
  },

  "CustomHyperlinkService/DeleteHyperlink": (command, { demo }) => {
    const templates = templatesOf(demo);
    const at = templates.findIndex((t) => t.CustomHyperlinkID === command.CustomHyperlinkID);
    if (at < 0) throw new ConnectError(`link template '${command.CustomHyperlinkID ?? ""}' not found`, Code.NotFound);
    templates.splice(at, 1);
    return {};
  },

  "CustomHyperlinkService/EvaluateHyperlink": (command, { demo }) =>
    evaluateLinkTemplate(command.Definition ?? {}, recordFields(demo, command.ObjectKey)),
};
