// The response times of standard defects: a save gives every severity with a negative id (one
// added in the client, not saved before) a new id of its own, in its response times too, and the
// standard defect reads back with the severities it was saved with. Merged into the table of
// handlers.mjs after the change-set and creation handlers, whose answers these extend.
import { changeSetHandlers, nextId } from "./change_set_handlers.mjs";
import { creationHandlers } from "./creation_handlers.mjs";

const UPDATE = "StandardDefectService/UpdateStandardDefect";
const GET = "StandardDefectService/GetStandardDefect";

// New severity ids count from 100, one sequence for every standard defect.
function withNewSeverityIds(changeSet, demo) {
  const items = changeSet?.Updated?.DefectSeverities?.Items;
  if (!Array.isArray(items)) return changeSet;
  const copy = structuredClone(changeSet);
  for (const severity of copy.Updated.DefectSeverities.Items) {
    if (Number(severity.SeverityID ?? 0) >= 0) continue;
    severity.SeverityID = nextId(demo, "DefectSeverity");
    for (const time of severity.ResponseTimes?.Items ?? []) time.SeverityID = severity.SeverityID;
  }
  return copy;
}

export const responseTimeHandlers = {
  [UPDATE]: (changeSet, context) => changeSetHandlers[UPDATE](withNewSeverityIds(changeSet, context.demo), context),
  // The saved severities replace the demo's.
  [GET]: (id, context) => {
    const entity = creationHandlers[GET](id, context);
    const saved = context.demo.data.savedRecords?.ObjectType_StandardDefect?.[Number(id ?? 0)];
    if (saved && Object.hasOwn(saved, "DefectSeverities")) {
      entity.Record = { ...(entity.Record ?? {}), DefectSeverities: structuredClone(saved.DefectSeverities) };
    }
    return entity;
  },
};
