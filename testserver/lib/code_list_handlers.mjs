// The code list editor's handlers: the lists of GetCodeLists with their kind (`Type`), one
// element list beside the demo's, edited lists as saved by CreateCodeList (new ids from 100)
// and UpdateCodeList (a Condition list answers the key of a condition recalculation job that
// runs a few polls), and the mobile flag of saved filters (MarkAsAvailableToMobile, answered
// by ListFilters).

import { Code, ConnectError } from "./third_party.mjs";
import { addScriptedJob } from "./job_handlers.mjs";

const TYPES = {
  1: "CodeListType_Condition",
  2: "CodeListType_User",
  3: "CodeListType_User",
  4: "CodeListType_Hierarchy",
  5: "CodeListType_System",
  7: "CodeListType_System",
  8: "CodeListType_Hierarchy",
};

const ELEMENT_LIST = {
  CodeListID: 61,
  CodeListName: "PumpElements",
  Description: "Pump elements",
  Type: "CodeListType_Element",
  Items: [
    { CodeID: 611, CodeListID: 61, Description: "Impeller", Ordr: 1 },
    { CodeID: 612, CodeListID: 61, Description: "Casing", Ordr: 2 },
  ],
};

function state(demo) {
  demo.codeListEdits ??= { next: 100, saved: new Map(), mobile: new Map() };
  return demo.codeListEdits;
}

function saved(demo, id, changeSet, type) {
  const updated = changeSet.Updated ?? {};
  const previous = state(demo).saved.get(id);
  const list = {
    CodeListID: id,
    ...(updated.CodeListName ? { CodeListName: updated.CodeListName } : previous?.CodeListName ? { CodeListName: previous.CodeListName } : {}),
    Description: updated.Description ?? "",
    Type: type,
    Items: (updated.Items ?? []).map((item, order) => ({
      ...item,
      CodeID: item.CodeID || id * 100 + order + 1,
      CodeListID: id,
    })),
  };
  state(demo).saved.set(id, list);
  return list;
}

export function codeListHandlers(baseGetCodeLists, baseListFilters) {
  return {
    "KnowledgeBaseService/GetCodeLists": (query, context) => {
      const answer = baseGetCodeLists(query, context);
      const edits = state(context.demo).saved;
      const named = (query.CodeListID ?? []).length + (query.CodeListName ?? []).length + (query.CodeID ?? []).length > 0;
      const lists = (answer.Lists ?? []).map((list) => {
        const kept = edits.get(list.CodeListID);
        if (kept) return structuredClone(kept);
        return { ...list, Type: list.Type ?? TYPES[list.CodeListID] ?? "CodeListType_System" };
      });
      if (!named && !query.System) {
        const shown = new Set(lists.map((l) => l.CodeListID));
        if (!shown.has(ELEMENT_LIST.CodeListID)) lists.push(structuredClone(edits.get(ELEMENT_LIST.CodeListID) ?? ELEMENT_LIST));
        for (const [id, list] of edits) if (!shown.has(id) && id !== ELEMENT_LIST.CodeListID) lists.push(structuredClone(list));
      }
      return { ...answer, Lists: lists };
    },

    "KnowledgeBaseService/CreateCodeList": (command, { demo }) => {
      const changeSet = command.ChangeSet ?? {};
      if (Number(changeSet.CodeListID ?? 0) > 0) throw new ConnectError("a new code list has no id", Code.InvalidArgument);
      const id = state(demo).next++;
      saved(demo, id, changeSet, changeSet.Updated?.Type ?? "CodeListType_User");
      return id;
    },

    "KnowledgeBaseService/UpdateCodeList": (changeSet, context) => {
      const id = Number(changeSet.CodeListID ?? 0);
      const all = baseGetCodeLists({}, context).Lists ?? [];
      const known = state(context.demo).saved.get(id) ?? all.find((l) => l.CodeListID === id) ?? (id === ELEMENT_LIST.CodeListID ? ELEMENT_LIST : null);
      if (!known) throw new ConnectError(`code list with id '${id}' not found`, Code.NotFound);
      const type = known.Type ?? TYPES[id] ?? "CodeListType_System";
      saved(context.demo, id, changeSet, type);
      if (type !== "CodeListType_Condition") return { Accepted: true };
      const { jobKey } = addScriptedJob(context.demo, {
        jobType: "JobType_ConditionRecalculation",
        title: "Recalculating the condition",
        recordKey: { ObjectKey: { objectType: "ObjectType_Code", int32Value: id } },
        steps: [
          { status: "JobStatus_Processing", workDone: 0.2 },
          { status: "JobStatus_Processing", workDone: 0.6 },
          { status: "JobStatus_Completed", workDone: 1, result: { empty: {} } },
        ],
      });
      return { Accepted: true, JobKey: jobKey };
    },

    "ViewService/MarkAsAvailableToMobile": (command, { demo }) => {
      const id = Number(command.FilterID ?? 0);
      const found = (baseListFilters({ FilterIDs: [id] }).Filters ?? []).some((f) => f.FilterID === id);
      if (!found) throw new ConnectError(`filter with id '${id}' not found`, Code.NotFound);
      state(demo).mobile.set(id, Boolean(command.IsAvailable));
      return {};
    },

    "ViewService/ListFilters": (query, context) => {
      const answer = baseListFilters(query, context);
      const mobile = state(context.demo).mobile;
      const filters = (answer.Filters ?? []).map((f) => (mobile.has(f.FilterID) ? { ...f, IsAvailableToMobile: mobile.get(f.FilterID) } : f));
      return { ...answer, Filters: filters };
    },
  };
}
