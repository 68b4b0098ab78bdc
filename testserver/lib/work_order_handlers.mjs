// Work orders of the demo actions and the business-intelligence service's PDF export.
//
// ActionService/ListWorkOrders answers, for any action, its description (the demo action's
// own, "Action <id>" for an action the demo lacks) and reference, two
// work-order formats, three related documents (two marked UsedInWorkOrder), the contractor's
// address, a subject and an HTML message. ActionService/PreviewWorkOrder starts a scripted job
// (lib/job_handlers.mjs) that passes Queued and Processing to Completed, its creation details
// holding the command with the embedded result the client exports: WORK_ORDER_EXPORT below.
// While the setting `previewWithoutJob` is on, PreviewWorkOrder answers no job key.
// ActionService/IssueWorkOrder answers a job key of a scripted issue job that completes.
//
// The export routes, under "/v1.0/myorg" of this server's own address:
//   POST  /groups/{group}/reports/{report}/ExportTo        {"format":"PDF"} → {"id": …}
//   GET   /groups/{group}/reports/{report}/exports/{id}     → {"status": …}
//   GET   /groups/{group}/reports/{report}/exports/{id}/file → a one-page PDF
// Each needs "Authorization: Bearer <the embedded AccessToken>" (else 401) and
// "Content-Type: application/json" (else 415); an unknown group, report or export is 404. The
// setting `workOrderExport` picks a mode: { failedAt: n } answers "Failed" at the n-th check,
// { running: true } always "Running", { start401: true } refuses the start, { statusError: s }
// and { downloadError: s } answer the checks or the file with status s, { startWithoutId: true }
// and { statusWithoutStatus: true } leave those fields out; otherwise the checks answer
// "Running" `checksBeforeSuccess` times (default 2), then "Succeeded".
import { addScriptedJob } from "./job_handlers.mjs";

export const WORK_ORDER_EXPORT_PREFIX = "/v1.0/myorg/";
// The ids hold characters that only stand in a path segment percent-encoded.
export const WORK_ORDER_EXPORT = Object.freeze({
  AccessToken: "bi-access-token-4",
  WorkSpaceID: "workspace/west 4",
  ReportID: "report?4#a",
});

// Wrapped texts (StringValue) are plain strings in the JSON form.
const asText = (value) => value;
const actionKey = (id) => ({ objectType: "ObjectType_Action", int32Value: id });

export function workOrderProposal(actionId, actions = []) {
  const action = actions.find((held) => held.ActionID === actionId);
  return {
    ActionDescription: asText(action?.Description ?? `Action ${actionId}`),
    ReferenceID: asText(`WO-${actionId}`),
    Reports: [
      { ReportName: "Standard work order", ReportDefinition: "WorkOrders/Standard" },
      { ReportName: "Contractor work order", ReportDefinition: "WorkOrders/Contractor" },
    ],
    RelatedDocuments: [
      { ObjectKey: actionKey(actionId), DocumentID: 41, DocumentDescription: "Valve drawing", ContentType: "application/pdf", UsedInWorkOrder: true },
      { ObjectKey: actionKey(actionId), DocumentID: 42, DocumentDescription: "Site photo", ContentType: "image/png", UsedInWorkOrder: false },
      { ObjectKey: actionKey(actionId), DocumentID: 43, DocumentDescription: "Safety plan", ContentType: "application/pdf", UsedInWorkOrder: true },
    ],
    ContractorEmailAddress: asText("orders@brightline.test"),
    Subject: asText(`Work order ${actionId}`),
    message: asText("<p>Please carry out <b>work order " + actionId + "</b> this week.</p>"),
  };
}

// A valid one-page PDF (US Letter) whose page reads `text`.
export function onePagePdf(text = "Work order preview") {
  const content = `BT /F1 24 Tf 72 700 Td (${text.replace(/[()\\]/g, "")}) Tj ET`;
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    `<< /Length ${Buffer.byteLength(content, "latin1")} >>\nstream\n${content}\nendstream`,
  ];
  let pdf = "%PDF-1.4\n";
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(Buffer.byteLength(pdf, "latin1"));
    pdf += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = Buffer.byteLength(pdf, "latin1");
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) pdf += `${String(offset).padStart(10, "0")} 00000 n \n`;
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(pdf, "latin1");
}

export const workOrderHandlers = {
  "ActionService/ListWorkOrders": (query, { demo }) => workOrderProposal(Number(query.ActionID ?? 0), demo.data.actions),

  "ActionService/PreviewWorkOrder": (command, { demo }) => {
    if (demo.settings.previewWithoutJob) return {};
    const created = new Date(Date.now()).toISOString();
    const previewWorkOrder = { ...command, PreviewWorkOrderEmbededResult: { ...WORK_ORDER_EXPORT } };
    const { jobKey } = addScriptedJob(demo, {
      jobType: "JobType_PreviewWorkOrder",
      title: "Preparing the work-order preview",
      creationDetails: { created, previewWorkOrder },
      steps: [
        { status: "JobStatus_Queued" },
        { status: "JobStatus_Processing", workDone: 0.5 },
        { status: "JobStatus_Completed", workDone: 1, result: { empty: {} } },
      ],
    });
    return { job_key: jobKey };
  },


};

// The exports started, by id, for each state of the demo data.
const exportTables = new WeakMap();
function exportsOf(demo) {
  let table = exportTables.get(demo.data);
  if (!table) exportTables.set(demo.data, (table = { exports: new Map(), next: 1 }));
  return table;
}

function answer(res, status, body) {
  if (Buffer.isBuffer(body)) {
    res.writeHead(status, { "content-type": "application/pdf", "content-length": body.length });
    return res.end(body);
  }
  const text = typeof body === "string" ? body : JSON.stringify(body);
  res.writeHead(status, { "content-type": typeof body === "string" ? "text/plain; charset=utf-8" : "application/json; charset=utf-8" });
  res.end(text);
}

// Answers a request under WORK_ORDER_EXPORT_PREFIX.
export function serveWorkOrderExport(fixture, req, res, path) {
  const demo = fixture.demo;
  const mode = demo.settings.workOrderExport ?? {};
  if (req.headers.authorization !== `Bearer ${WORK_ORDER_EXPORT.AccessToken}`)
    return answer(res, 401, "The access token is missing or invalid");
  if (req.headers["content-type"] !== "application/json")
    return answer(res, 415, "Content-Type must be application/json");
  const parts = path.slice(WORK_ORDER_EXPORT_PREFIX.length).split("/").map(decodeURIComponent);
  const [groups, group, reports, report, step, id, file] = parts;
  if (groups !== "groups" || reports !== "reports" || group !== WORK_ORDER_EXPORT.WorkSpaceID || report !== WORK_ORDER_EXPORT.ReportID)
    return answer(res, 404, `No report ${report} in group ${group}`);
  const table = exportsOf(demo);
  if (req.method === "POST" && step === "ExportTo" && parts.length === 5) {
    if (mode.start401) return answer(res, 401, "Export refused for this token");
    const exportId = `export-${table.next++}`;
    table.exports.set(exportId, { checks: 0 });
    return answer(res, 202, mode.startWithoutId ? { status: "NotStarted" } : { id: exportId, status: "NotStarted" });
  }
  const started = table.exports.get(id);
  if (req.method !== "GET" || step !== "exports" || !started) return answer(res, 404, `No export ${id}`);
  if (parts.length === 6) {
    started.checks += 1;
    if (mode.statusError) return answer(res, mode.statusError, "The export service failed");
    if (mode.statusWithoutStatus) return answer(res, 200, { id });
    let status = "Succeeded";
    if (mode.running) status = "Running";
    else if (mode.failedAt && started.checks >= mode.failedAt) status = "Failed";
    else if (mode.failedAt || started.checks <= (mode.checksBeforeSuccess ?? 2)) status = "Running";
    started.status = status;
    return answer(res, 200, { id, status });
  }
  if (parts.length === 7 && file === "file" && mode.downloadError) return answer(res, mode.downloadError, "No such file");
  if (parts.length === 7 && file === "file" && started.status === "Succeeded")
    return answer(res, 200, onePagePdf("Work order preview"));
  return answer(res, 404, `Export ${id} has no file`);
}
