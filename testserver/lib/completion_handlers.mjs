// Handlers of the calls that complete defects and requests and reverse the completion of
// actions and requests (they change the demo records' status and lock; unknown ids are
// refused), and of the report definitions and report jobs.
import { Code, ConnectError } from "./third_party.mjs";
import { addScriptedJob } from "./job_handlers.mjs";

const idOf = (command, idField, keyField) => Number(command[keyField]?.int32Value ?? command[idField] ?? 0);

function find(list, field, id, what) {
  const item = (list ?? []).find((entry) => entry[field] === id);
  if (!item) throw new ConnectError(`${what} with id '${id}' not found`, Code.NotFound);
  return item;
}

// An item that says whether it may be completed or its completion reversed says so again
// after each change of its status.
function reopen(item) {
  item.Status = "Open";
  delete item.Completion;
  item.Lock = (item.Lock ?? []).filter((status) => status !== "Completed");
  if (item.CanComplete !== undefined) item.CanComplete = true;
  if (item.CanReverseCompletion !== undefined) item.CanReverseCompletion = false;
}

function complete(item) {
  item.Status = "Completed";
  item.Lock = [...new Set([...(item.Lock ?? []), "Completed"])];
  if (item.CanComplete !== undefined) item.CanComplete = false;
  if (item.CanReverseCompletion !== undefined) item.CanReverseCompletion = true;
}

// What the completion options say, kept with the action until the completion is reversed (the
// action's entity and record show it); an unset or zero date is no date.
function recordCompletion(action, options) {
  const completion = {};
  const date = options.CompletionDate;
  if (date && !date.startsWith("1970-01-01T00:00:00")) completion.CompletionDate = { value: date };
  if (options.CompletionNotes) completion.CompletionNotes = options.CompletionNotes;
  if (options.CompletedBy) completion.CompletedBy = options.CompletedBy;
  if (options.Cost?.value) completion.ActualCost = structuredClone(options.Cost);
  action.Completion = completion;
}

export const completionHandlers = {
  "ActionService/ReverseActionCompletion": (command, { demo }) => {
    reopen(find(demo.data.actions, "ActionID", Number(command.ActionID ?? 0), "action"));
    return {};
  },
  "DefectService/CompleteDefect": (command, { demo }) => {
    complete(find(demo.data.defects, "DefectID", idOf(command, "DefectID", "DefectObjectKey"), "defect"));
    return {};
  },
  "RequestService/CompleteRequest": (command, { demo }) => {
    complete(find(demo.data.requests, "RequestID", idOf(command, "RequestID", "RequestObjectKey"), "request"));
    return {};
  },
  "RequestService/ReverseRequestCompletion": (command, { demo }) => {
    reopen(find(demo.data.requests, "RequestID", Number(command.RequestID ?? 0), "request"));
    return {};
  },
};

// The report definitions by object type; the request form's report stands apart.
const REPORTS = {
  ObjectType_Asset: [
    { ReportName: "Asset register", ReportDefinition: "asset-register", ReportId: "1" },
    { ReportName: "Asset condition summary", ReportDefinition: "asset-condition", ReportId: "2" },
  ],
  ObjectType_Action: [{ ReportName: "Work order", ReportDefinition: "work-order", ReportId: "3" }],
  ObjectType_Request: [{ ReportName: "Request summary", ReportDefinition: "request-summary", ReportId: "4" }],
};
const REQUEST_FORM_REPORT = { ReportName: "Request form", ReportDefinition: "request-form", ReportId: "5" };

export const reportHandlers = {
  "ReportService/GetReportsByObjectType": (command) => {
    const type = command.ObjectType ?? "ObjectType_None";
    if (command.ShouldLoadRequestFormReport) return { reports: type === "ObjectType_Request" ? [REQUEST_FORM_REPORT] : [] };
    return { reports: REPORTS[type] ?? [] };
  },
  // The report job's key. The job runs once, then ends with the report's data (a made-up embed
  // token and an embed address on this server) in its load command; a definition no report
  // has ends it with an error.
  "ReportService/LoadReport": (command, { demo, address }) => {
    demo.reportJobs = (demo.reportJobs ?? 0) + 1;
    const n = demo.reportJobs;
    const definition = command.ReportDefinition ?? "";
    const known = [...Object.values(REPORTS).flat(), REQUEST_FORM_REPORT].find((r) => r.ReportDefinition === definition);
    const last = known
      ? { status: "JobStatus_Completed", workDone: 1, result: { empty: {} } }
      : { status: "JobStatus_CompletedWithError", workDone: 1, result: { error: { error: `Report '${definition}' not found` } } };
    const loaded = known
      ? {
          ReportName: known.ReportName,
          ReportDefinition: definition,
          PbiReportID: `fixture-report-${known.ReportId}`,
          PbiEmbededUrl: `${address}/reports/embed/${known.ReportId}`,
          PbiEmbededToken: `fixture-embed-token-${n}`,
        }
      : undefined;
    const { jobKey } = addScriptedJob(demo, {
      jobId: `report-${n}`,
      jobType: "JobType_RunReport",
      title: "Loading the report",
      creationDetails: {
        loadReportCommand: {
          ObjectKey: command.ObjectKey,
          ReportDefinition: definition,
          ReportForEmail: command.ReportForEmail ?? false,
          ...(loaded ? { ReportDataResultData: loaded } : {}),
        },
      },
      steps: [{ status: "JobStatus_Processing", workDone: 0.5 }, last],
    });
    return jobKey;
  },
};

// The completion details of the demo actions and the completion jobs (scripted jobs the job
// table answers). A master action comes
// with its sub-actions (those marked RepeatsOnCompletion are repeatable), a disposal with its
// two measurements, a log-book action with its meter readings.
const actionKey = (id) => ({ objectType: "ObjectType_Action", int32Value: id });
const assetKeyOf = (id) => ({ objectType: "ObjectType_Asset", int32Value: id });
const ZERO = { numerator: 0, signPow: 1 };

function completionDetail(action, demo) {
  const asset = (demo.data.assets ?? []).find((item) => item.AssetID === action.AssetID);
  const type = action.ActionType ?? "ActionType_Unscheduled";
  const detail = {
    Action: { ObjectName: action.Description, ObjectKey: actionKey(action.ActionID) },
    Asset: { ObjectName: asset?.Record?.AssetDescription ?? "", ObjectKey: assetKeyOf(action.AssetID) },
    ActionType: type,
    EstimatedCost: { numerator: 1200, signPow: 3 },
    ActualCost: { numerator: 950, signPow: 2 },
    IsRepeatable: action.RepeatsOnCompletion === true,
    CostType: "CostType_Other",
    MarkAsCompleted: true,
    Completed: action.Status === "Completed",
  };
  if (type === "ActionType_Disposal")
    detail.DisposalProcess = { MeasurementAfterDisposal: action.Measurement ?? ZERO, CurrentMeasurement: action.Measurement ?? ZERO };
  if (type === "ActionType_LogBook")
    detail.LogBookProcess = { LogBookID: action.LogBookID ?? 0, CurrentMeterReading: 1520.5 };
  return detail;
}

function completionOptions(action) {
  const options = {
    ActionID: action.ActionID,
    ActionObjectKey: actionKey(action.ActionID),
    MarkAsCompleted: true,
    // The server proposes today as the completion date.
    CompletionDate: new Date().toISOString(),
    CompletedBy: "server-user",
    CostType: "CostType_Other",
    Completed: action.Status === "Completed",
  };
  if (action.ActionType === "ActionType_Disposal")
    options.DisposalProcess = { MeasurementAfterDisposal: action.Measurement ?? ZERO, CurrentMeasurement: action.Measurement ?? ZERO };
  if (action.ActionType === "ActionType_LogBook")
    options.LogBookProcess = { LogBookID: action.LogBookID ?? 0, CurrentMeterReading: 1520.5 };
  return options;
}

export const actionCompletionHandlers = {
  "ActionService/GetActionCompletionDetails": (request, { demo }) => {
    const action = find(demo.data.actions, "ActionID", Number(request.ActionID ?? 0), "action");
    const subActions = (demo.data.actions ?? []).filter((item) => item.MasterActionID === action.ActionID && item.ActionID !== action.ActionID);
    const covered = [action, ...subActions];
    return {
      Command: {
        CompletionOptions: completionOptions(action),
        // A master action's sub-actions each have their options; another action is its own.
        SubActionCompletionOptions: (subActions.length ? subActions : [action]).map(completionOptions),
      },
      Details: covered.map((item) => completionDetail(item, demo)),
    };
  },
  "ActionService/CompleteAction": (command, { demo }) => {
    const options = command.CompletionOptions ?? {};
    const action = find(demo.data.actions, "ActionID", idOf(options, "ActionID", "ActionObjectKey"), "action");
    complete(action);
    recordCompletion(action, options);
    demo.completionJobs = (demo.completionJobs ?? 0) + 1;
    // The job the client then follows: processing once, then completed.
    const { jobKey } = addScriptedJob(demo, {
      jobId: `complete-${demo.completionJobs}`,
      jobType: "JobType_CompleteActions",
      title: "Completing the action",
      steps: [
        { status: "JobStatus_Processing", workDone: 0.5 },
        { status: "JobStatus_Completed", workDone: 1, result: { empty: {} } },
      ],
    });
    return { jobKey };
  },
};
