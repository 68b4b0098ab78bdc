/*
 * Collects a download link for each document of a work order, writes the links into a mail body
 * and hands it with subject and address to the default mail program. isOpenDefaultMailingApp()
 * decides whether a job qualifies; issueWorkOrderSendEmailData() does not ask it, so that test is
 * the caller's. Links are future values keyed by document id, awaited one after another in
 * document order.
 */
#include "jobs/work_order_mail.h"

#include "api/client/miravolt_api_client.h"
#include "api/document_service_client.h"
#include "api/helpers/email_helpers.h"
#include "api/signin/current_api_client.h"
#include "meta/future/future_value.h"
#include "meta/runtime/clock.h"
#include "meta/settings/session_access.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/date_format.h"

#include "miravolt_software/api_v4/documents.pb.h"
#include "miravolt_software/api_v4/work_orders.pb.h"

#include <QUrl>

namespace jobs {

namespace {

QCoro::Task<meta::Result<std::string>> generateDocumentLink(miravolt_api::Document document)
{
    miravolt_api::GenerateDocumentLinkCommand command;
    *command.mutable_objectkey() = document.objectkey();
    command.set_documentid(document.documentid());
    // Counted in UTC: a link asked for on 3 March at 10:00 UTC expires on 2 April at 10:00 UTC.
    const QDateTime expiry = meta::clock().now().toUTC().addDays(kDocumentLinkDays);
    *command.mutable_expirydate() = meta::dateTimeToTimestamp(expiry);
    const auto call = [command](const api::Api &api) { return api.documents().generateDocumentLink(command); };
    QCoro::Task<meta::Result<miravolt_api::GenerateDocumentLinkResult>> asking = api::currentApiClient().call(call);
    const meta::Result<miravolt_api::GenerateDocumentLinkResult> answer = co_await std::move(asking);
    if (answer.isFailure())
        co_return meta::Result<std::string>(answer.error());
    // The link as a URI reads it back.
    const QString link = QUrl(QString::fromStdString(answer.value() ? answer.value()->link() : std::string()))
                             .toString(QUrl::FullyEncoded);
    // A success without a value yields an empty link, not a failure. FullyEncoded writes a blank
    // as %20, for example, so the link stays in one piece in plain text.
    co_return meta::Result<std::string>::success(link.toStdString());
}

// The lambda holds its own copy of the document, as it may run after the caller's reference has
// ended. It ignores the value passed to it, so each run asks for a new link.
meta::FutureValue<std::string> documentLink(const miravolt_api::Document &document)
{
    return meta::FutureValue<std::string>(documentLinkKey(document.documentid()),
        [document](std::optional<std::string>) { return generateDocumentLink(document); });
}

} // namespace

bool isOpenDefaultMailingApp(const record::MonitoredJob &job)
{
    if (job.jobKey.job_type() != miravolt_api::JobType_IssueWorkOrder)
        return false;
    if (!meta::sessionAccess().equalOrNewerThanApiVersion("4.2.2"))
        return false;
    if (job.state.creation_details().issue_work_order().issueby() != miravolt_api::IssueBy_ElectronicMail)
        return false;
    // A setting without a value counts as off.
    return meta::getSetting(&meta::SystemPreference::allowOutlookWhenAvailable).value_or(false);
}

std::string documentLinkKey(int documentId)
{
    return "DocumentLink" + std::to_string(documentId);
}

// The message "Hi" with the pair "Plan", "x" gives Hi, Attachments and "• Plan : x", each followed
// by an empty line, then the blank. With no links the heading still appears.
std::string workOrderEmailBody(
    const std::string &message, const std::vector<std::pair<std::string, std::string>> &documentLinks)
{
    std::string attachments;
    for (const auto &[description, link] : documentLinks)
        attachments += "\u2022 " + description + " : " + link + "\n\n";
    return message + "\n\n" + "Attachments" + "\n\n" + attachments + " ";
}

// The job is taken by value because command and mail refer into it across the awaits below.
QCoro::Task<void> issueWorkOrderSendEmailData(record::MonitoredJob job)
{
    const miravolt_api::IssueWorkOrderCommand &command = job.state.creation_details().issue_work_order();
    const miravolt_api::ContractorEmailMetadata &mail = command.contractoremailmetadata();
    std::vector<std::pair<std::string, std::string>> links;
    for (const miravolt_api::Document &document : command.relateddocuments()) {
        const meta::FutureValue<std::string> link = documentLink(document);
        const meta::FutureValueStatePtr<std::string> state = co_await link.stateWithValue();
        // The first failure ends the whole mail: later documents are not asked for, and the links
        // gathered so far are dropped.
        if (state->failure()) {
            meta::UnknownErrorNotification notification = meta::UnknownErrorNotification::of(state->failure());
            notification.alwaysShow = true;
            meta::sendNotification(notification);
            co_return;
        }
        // A state with neither failure nor value leaves the link empty but keeps the document's
        // line in the mail.
        links.emplace_back(document.documentdescription(), state->value().value_or(std::string()));
    }
    const std::string body = workOrderEmailBody(mail.emailmessage(), links);
    co_await api::openDefaultEmailApp(QString::fromStdString(body), QString::fromStdString(mail.emailsubject()),
        QString::fromStdString(mail.emailaddress()));
}

} // namespace jobs
