// Handlers of the workflow commands of actions and requests: issuing a work order and
// reversing it, requesting an action's approval, the e-mail of an action, a request or a
// report (each a job), and the organisation assignment histories of requests and actions
// ("OBSHistoryForRequest", "OBSHistoryForAction": two rows each), over the Find given.
import { Code, ConnectError } from "./third_party.mjs";
import { addScriptedJob } from "./job_handlers.mjs";

function actionOf(demo, id) {
  const action = (demo.data.actions ?? []).find((a) => a.ActionID === id);
  if (!action) throw new ConnectError(`action with id '${id}' not found`, Code.NotFound);
  return action;
}

const withLock = (item, status) => {
  item.Lock = [...new Set([...(item.Lock ?? []), status])];
};
const withoutLock = (item, status) => {
  item.Lock = (item.Lock ?? []).filter((s) => s !== status);
  if (item.Lock.length === 0) delete item.Lock;
};

function emailJob(demo, jobType, command) {
  return addScriptedJob(demo, {
    jobType,
    title: "Sending the e-mail",
    creationDetails: { sendEmailCommand: structuredClone(command) },
    steps: [
      { status: "JobStatus_Processing", workDone: 0.5 },
      { status: "JobStatus_Completed", workDone: 1, result: { empty: {} } },
    ],
  });
}

// Who held the request or action, newest first: the unit's name, the date and the comment.
const HISTORY_COLUMNS = [
  { alias: "__TITLE", caption: "Title", valueType: "ValueType_String", index: 0 },
  { alias: "OrganisationUnit", caption: "Organisation Unit", valueType: "ValueType_String", index: 1 },
  { alias: "AssignDate", caption: "Assign Date", valueType: "ValueType_String", index: 2 },
  { alias: "Comments", caption: "Comments", valueType: "ValueType_String", index: 3 },
  {
    alias: "ID",
    caption: "ID",
    valueType: "ValueType_Int32",
    identity: true,
    index: 4,
    relation: { path: "ID", objectType: "ObjectType_OrganisationUnit" },
  },
];
const HISTORIES = {
  OBSHistoryForRequest: [
    [2, "2026-02-03 09:15", "Passed to the water network team"],
    [1, "2026-02-01 14:40", "Logged by the call centre"],
  ],
  OBSHistoryForAction: [
    [3, "2026-03-10 11:05", "Moved to the depot crew"],
    [2, "2026-03-02 08:30", "Raised by water services"],
  ],
};

export function workflowCommandHandlers(baseFind) {
  return {
    // The action is issued (its IssueDate set, locked "AtIssue"); a job renders the work order.
    "ActionService/IssueWorkOrder": (command, { demo }) => {
      const action = actionOf(demo, Number(command.ActionID ?? 0));
      if (action.IssueDate) throw new ConnectError("The work order of this action has already been issued", Code.FailedPrecondition);
      action.IssueDate = command.IssueDate ?? new Date().toISOString();
      withLock(action, "AtIssue");
      return addScriptedJob(demo, {
        jobType: "JobType_IssueWorkOrder",
        title: "Issuing the work order",
        creationDetails: { issueWorkOrder: structuredClone(command) },
        steps: [
          { status: "JobStatus_Processing", workDone: 0.5 },
          { status: "JobStatus_Completed", workDone: 1, result: { empty: {} } },
        ],
      });
    },
    "ActionService/ReverseWorkOrder": (command, { demo }) => {
      const action = actionOf(demo, Number(command.ActionID ?? 0));
      if (!action.IssueDate) throw new ConnectError("This action has not been issued", Code.FailedPrecondition);
      delete action.IssueDate;
      withoutLock(action, "AtIssue");
      return {};
    },
    // A second request for the same action is refused.
    "ActionService/RequestApproval": (command, { demo }) => {
      const action = actionOf(demo, Number(command.ActionID ?? 0));
      if (action.ApprovalStatus === "AtRequestApproval") {
        throw new ConnectError("Approval has already been requested for this action", Code.FailedPrecondition);
      }
      action.ApprovalStatus = "AtRequestApproval";
      withLock(action, "AtRequestApproval");
      return {};
    },
    "ActionService/SendEmailForAction": (command, { demo }) => emailJob(demo, "JobType_SendEmail", command),
    "RequestService/SendEmailForRequest": (command, { demo }) => emailJob(demo, "JobType_SendEmail", command),
    "ReportService/SendEmailForReport": (command, { demo }) => emailJob(demo, "JobType_SendReportEmail", command),

    "ViewService/Find": (query, context) => {
      const rows = HISTORIES[query.Context];
      if (!rows) return baseFind(query, context);
      const nameOf = (unit) => context.demo.data.organisationUnits.find((u) => u.OrganisationUnitID === unit)?.Name ?? "";
      return {
        RecordSet: {
          columns: HISTORY_COLUMNS,
          rows: rows.map(([unit, date, comment]) => ({
            columns: [
              { stringValue: nameOf(unit) },
              { stringValue: nameOf(unit) },
              { stringValue: date },
              { stringValue: comment },
              { objectKeyValue: { objectType: "ObjectType_OrganisationUnit", int32Value: unit } },
            ],
          })),
          contextDescriptor: { Context: query.Context, ResultObjectType: "ObjectType_OrganisationUnit" },
          cursor: { more: false },
          count: rows.length,
          totalCount: rows.length,
        },
      };
    },
  };
}
