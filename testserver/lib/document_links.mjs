// DocumentService/GenerateDocumentLink for the document screens: with the setting
// `documentLinkJob` (a job id) the server answers no link but a DownloadDocument job, as it
// does while it fetches a records-management document; with `documentLinkContentType` the
// link's answer names that type. Otherwise the job fixture's answer.
import { jobHandlers } from "./job_handlers.mjs";

const linkWithJobKey = jobHandlers["DocumentService/GenerateDocumentLink"];

export const documentLinkHandlers = {
  "DocumentService/GenerateDocumentLink": (command, ctx) => {
    const { documentLinkJob, documentLinkContentType } = ctx.demo.settings;
    if (documentLinkJob) {
      return { JobKey: { jobId: String(documentLinkJob), jobType: "JobType_DownloadDocument" } };
    }
    const answer = linkWithJobKey(command, ctx);
    return documentLinkContentType ? { ...answer, ContentType: documentLinkContentType } : answer;
  },
};
