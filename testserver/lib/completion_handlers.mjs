// Handlers of the calls that complete defects and requests and reverse the completion of
// actions and requests (they change the demo records' status and lock; unknown ids are
// refused), and of the report definitions and report jobs.
import { Code, ConnectError } from "./third_party.mjs";

const idOf = (command, idField, keyField) => Number(command[keyField]?.int32Value ?? command[idField] ?? 0);

function find(list, field, id, what) {
  const item = (list ?? []).find((entry) => entry[field] === id);
  if (!item) throw new ConnectError(`${what} with id '${id}' not found`, Code.NotFound);
  return item;
}

function reopen(item) {
  item.Status = "Open";
  item.Lock = (item.Lock ?? []).filter((status) => status !== "Completed");
}

function complete(item) {
  item.Status = "Completed";
  item.Lock = [...new Set([...(item.Lock ?? []), "Completed"])];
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
  // The report job's key.
  "ReportService/LoadReport": (command, { demo }) => {
    demo.reportJobs = (demo.reportJobs ?? 0) + 1;
    return { jobId: `report-${demo.reportJobs}`, jobType: "JobType_RunReport" };
  },
};
