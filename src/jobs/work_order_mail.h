#pragma once

// The mail of a work order issued by e-mail: once its job has ended with success, the mail
// program opens with the contractor's address, subject and message and a download link of each
// related document.

#include "record/job_monitor.h"

#include <QCoroTask>

#include <string>
#include <utility>
#include <vector>

namespace jobs {

inline constexpr int kDocumentLinkDays = 30;

// Only for JobType_IssueWorkOrder on API 4.2.2 or newer, issued by e-mail, and when the system
// setting "AllowOutlookWhenAvailable" is on.
bool isOpenDefaultMailingApp(const record::MonitoredJob &job);

// The mail's body: the message, "\n\nAttachments\n\n", one "• <description> : <link>\n\n" per
// document, then one blank.
std::string workOrderEmailBody(
    const std::string &message, const std::vector<std::pair<std::string, std::string>> &documentLinks);

// The future value's key of a document's link: "DocumentLink" + the document id.
std::string documentLinkKey(int documentId);

// Fetches a link of each related document (reused while the last one is fresh), then opens the
// mail program. A link that cannot be made is posted as an error shown always; the mail
// program is not opened then.
QCoro::Task<void> issueWorkOrderSendEmailData(record::MonitoredJob job);

} // namespace jobs
