// The submitters of ObjectRecordService that do more than send a change set: requests and
// actions (the send-e-mail flag and the e-mail after the save), assets (the valuation fields
// newer servers set themselves), map views (the user), log books (the actions that fell due)
// and the e-mail-merge editor (three templates instead of a change set).
#include "record/object_record_service.h"

#include "record/change_set_submission.h"
#include "record/controller_seams.h"
#include "record/record_value_reading.h"
#include "record/submission_rows.h"

#include "api/action_service_client.h"
#include "api/asset_service_client.h"
#include "api/log_book_service_client.h"
#include "api/mail_merge_text_service_client.h"
#include "api/map_view_service_client.h"
#include "api/request_service_client.h"
#include "api/session/version_gates.h"
#include "meta/keys/object_key.h"
#include "meta/log/logging_client.h"
#include "meta/records/record_error_sender.h"
#include "meta/results/err.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"

#include "miravolt_software/api_v4/email_templates.pb.h"
#include "miravolt_software/api_v4/logbook.pb.h"
#include "miravolt_software/api_v4/map_view.pb.h"
#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <string_view>

namespace record {

namespace {

using miravolt_api::ObjectKey;
using namespace rows;

bool changed(const meta::Record &record, const std::string &name)
{
    return record.hasChange(name);
}

// What decides the e-mail of a saved request or action.
struct EmailFlags {
    // The organisation unit changed: only then is an e-mail considered.
    bool organisationUnitChanged = false;
    bool sendEmail = false;
    bool autoSend = false;
    // The server takes the flag (API 4.1.21 or newer).
    bool flagSent = false;
};

EmailFlags emailFlags(const meta::Record &record)
{
    EmailFlags flags;
    if (!changed(record, "OrganisationUnitID"))
        return flags;
    flags.organisationUnitChanged = true;
    flags.autoSend = meta::getSetting(&meta::SystemPreference::autoSendEmail).value_or(false);
    if (api::equalOrNewerThanApiVersion("4.1.21")) {
        flags.flagSent = true;
        const meta::LooseValue value = record["sendEmail"];
        flags.sendEmail = changed(record, "sendEmail") && std::holds_alternative<bool>(value) && std::get<bool>(value);
    }
    return flags;
}

// The server sends no e-mail of its own from 4.1.22 unless "AutoSend" is on.
bool emailDue(const EmailFlags &flags)
{
    return flags.organisationUnitChanged && flags.sendEmail && !flags.autoSend &&
           api::equalOrNewerThanApiVersion("4.1.22");
}

template <typename Set, typename Call>
QCoro::Task<ChangeSetAnswer> updateAndEmail(ChangeSetMessage message, Call call, EmailFlags flags,
                                            QPointer<UiContext> context, bool keyHasId)
{
    QCoro::Task<ChangeSetAnswer> sending = sendChangeSet<Set>(std::move(message), call);
    const ChangeSetAnswer answer = co_await std::move(sending);
    if (answer.isSuccess() && keyHasId && emailDue(flags))
        sendEmailForActionOrRequest(answer.value()->objectkey(), context.data());
    co_return answer;
}

QCoro::Task<ChangeSetAnswer> createRequest(ChangeSetMessage message, EmailFlags flags, QPointer<UiContext> context,
                                           meta::Record record, ObjectKey key)
{
    const auto set = static_cast<const miravolt_api::RequestRecordChangeSet &>(*message);
    QCoro::Task<ChangeSetAnswer> creating = ObjectRecordService::submitOfflineCreatedRequest(
        set, flags.sendEmail, flags.autoSend, context.data(), std::move(record), std::move(key));
    co_return co_await std::move(creating);
}

QCoro::Task<ChangeSetAnswer> createAction(ChangeSetMessage message, meta::Record record, ObjectKey key)
{
    const auto set = static_cast<const miravolt_api::ActionRecordChangeSet &>(*message);
    QCoro::Task<ChangeSetAnswer> creating =
        ObjectRecordService::submitOfflineCreatedAction(std::move(key), std::move(record), set);
    co_return co_await std::move(creating);
}

// The names a server of API 4.3.7 or newer computes itself; their values still travel in
// Updated and Original.
constexpr std::array<std::string_view, 11> kValuationFields{
    "StandLife",         "AssetExpectedLife", "AssetRemainingLife", "Value",       "AccumCapitalWorks", "AccumDepreciation",
    "LastTranDate",      "Valcycle",          "NextValDate",        "RenewalRate", "StandRes"};

QCoro::Task<ChangeSetAnswer> sendAsset(ChangeSetMessage message, meta::Record record, ObjectKey key)
{
    miravolt_api::AssetRecordChangeSet set = static_cast<const miravolt_api::AssetRecordChangeSet &>(*message);
    if (api::equalOrNewerThanApiVersion("4.3.7")) {
        auto *names = set.mutable_changes();
        names->erase(std::remove_if(names->begin(), names->end(),
                                    [](const std::string &name) {
                                        return std::find(kValuationFields.begin(), kValuationFields.end(), name) !=
                                               kValuationFields.end();
                                    }),
                     names->end());
    }
    if (isNewObject(key)) {
        QCoro::Task<ChangeSetAnswer> creating =
            ObjectRecordService::submitOfflineCreatedAsset(set, std::move(record), std::move(key));
        co_return co_await std::move(creating);
    }
    co_return co_await api::currentApiClient().call([&set](const api::Api &api) { return api.asset().updateAsset(set); });
}

QCoro::Task<ChangeSetAnswer> createMapView(ChangeSetMessage message)
{
    const auto set = static_cast<const miravolt_api::MapViewRecordChangeSet &>(*message);
    const meta::Result<google::protobuf::Int32Value> id =
        co_await api::currentApiClient().call([&set](const api::Api &api) { return api.mapView().createMapView(set); });
    if (id.isFailure())
        co_return id.template castError<miravolt_api::ChangeSetResult>();
    co_return ChangeSetAnswer::success(createdObjectResult(miravolt_api::ObjectType_MapView, *id.value()));
}

meta::RecordKey objectPageKey(const ObjectKey &key)
{
    return meta::RecordKey(meta::RecordType::Object, key, std::nullopt, std::nullopt, "");
}

// The due action created from the dialog's "Ok": opened titled with its name. A failure goes
// to the log book's record; the save itself has succeeded.
QCoro::Task<void> createDueAction(ObjectKey key, meta::RecordKey logBook, QPointer<UiContext> context)
{
    miravolt_api::CreateLogBookActionCommand command;
    *command.mutable_logbookobjectkey() = key;
    const meta::Result<miravolt_api::ChangeSetResult> created = co_await api::currentApiClient().call(
        [&command](const api::Api &api) { return api.logBook().createLogBookAction(command); });
    if (created.isFailure()) {
        meta::sendRecordError(logBook, created.error());
        co_return;
    }
    const miravolt_api::ChangeSetResult result = *created.value();
    meta::debugLog().info("Result : " + std::to_string(result.objectkey().int32value()));
    if (context)
        context->showObject(result.objectname(), objectPageKey(result.objectkey()), false);
}

QCoro::Task<ChangeSetAnswer> sendLogBook(ChangeSetMessage message, ObjectKey assetKey, meta::RecordKey logBook,
                                         QPointer<UiContext> context)
{
    miravolt_api::LogBookRecordChangeSet set = static_cast<const miravolt_api::LogBookRecordChangeSet &>(*message);
    *set.mutable_original()->mutable_assetobjectkey() = assetKey;
    const meta::Result<miravolt_api::UpdateLogBookRecordResult> updated = co_await api::currentApiClient().call(
        [&set](const api::Api &api) { return api.logBook().updateLogBookRecord(set); });
    if (updated.isFailure())
        co_return updated.template castError<miravolt_api::ChangeSetResult>();
    const miravolt_api::UpdateLogBookRecordResult result = *updated.value();
    const std::int32_t due = result.pendingactioncount();
    if (due > 0 && context) {
        const std::string question = due == 1 ? "There is an Action due to be created.\nDo you want to create it now?"
                                              : "There are Actions due to be created.\nDo you want to create it now?";
        auto create = std::make_shared<bool>(false);
        std::vector<UiContext::DialogAction> buttons;
        buttons.emplace_back("Ok", [create] { *create = true; });
        buttons.emplace_back("Cancel", [] {});
        QCoro::Task<void> asking = context->displayOptions(question, std::move(buttons));
        co_await std::move(asking);
        if (*create) {
            QCoro::Task<void> creating = createDueAction(set.logbookobjectkey(), logBook, context);
            co_await std::move(creating);
        }
    }
    if (result.changesetresult().has_objectkey() && context)
        context->showObject("", objectPageKey(result.changesetresult().objectkey()), false);
    co_return ChangeSetAnswer::success(result.changesetresult());
}

// The record's current value of `name` as text; "" when unset.
std::string currentText(const meta::Record &record, const std::string &name)
{
    return looseText(record[name]).value_or(std::string());
}

// The templates of the e-mail-merge editor, in the order they are saved: the prefix of their
// fields and the context the server files them under.
struct EmailTemplate {
    std::string_view prefix;
    std::string_view context;
};
constexpr std::array<EmailTemplate, 3> kEmailTemplates{
    EmailTemplate{"actions", "Actions"}, EmailTemplate{"wo", "WO"}, EmailTemplate{"requests", "Requests"}};

QCoro::Task<ChangeSetAnswer> saveTemplateIfChanged(meta::Record record, std::string prefix, std::string context)
{
    const std::string subject = prefix + ".subject";
    const std::string text = prefix + ".text";
    miravolt_api::ChangeSetResult accepted;
    accepted.set_accepted(true);
    if (!changed(record, subject) && !changed(record, text))
        co_return ChangeSetAnswer::success(accepted);
    miravolt_api::SaveEmailTemplateCommand command;
    command.set_context(context);
    command.set_subject(currentText(record, subject));
    command.set_text(currentText(record, text));
    const meta::Result<google::protobuf::Empty> saved = co_await api::currentApiClient().call(
        [&command](const api::Api &api) { return api.mailServiceMergeText().saveEmailTemplate(command); });
    if (saved.isFailure())
        co_return saved.template castError<miravolt_api::ChangeSetResult>();
    co_return ChangeSetAnswer::success(accepted);
}

} // namespace

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitObjectTypeRequestData(ObjectKey key, meta::Record record,
                                                                              UiContext *context)
{
    using Set = miravolt_api::RequestRecordChangeSet;
    const EmailFlags flags = emailFlags(record);
    const bool byKey = api::equalOrNewerThanApiVersion("4.3.0");
    const QPointer<UiContext> screen(context);
    ChangeSetSubmission submission = submissionOf<Set>(
        [key, byKey, flags](Set &set) {
            if (byKey)
                *set.mutable_requestobjectkey() = key;
            else
                set.set_requestid(key.int32value());
            if (flags.flagSent)
                set.set_sendemail(flags.sendEmail);
        },
        nullptr);
    auto update = [](const api::Api &api, const Set &set) { return api.request().updateRequest(set); };
    if (isNewObject(key))
        submission.send = [flags, screen, record, key](ChangeSetMessage message) {
            return createRequest(std::move(message), flags, screen, record, key);
        };
    else
        submission.send = [update, flags, screen](ChangeSetMessage message) {
            return updateAndEmail<Set>(std::move(message), update, flags, screen, true);
        };
    return submitChangeSet(meta::ChangeSet(std::move(key), std::move(record), recordFactory<miravolt_api::RequestRecord>()),
                           std::move(submission));
}

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitObjectTypeActionData(ObjectKey key, meta::Record record,
                                                                             UiContext *context)
{
    using Set = miravolt_api::ActionRecordChangeSet;
    const EmailFlags flags = emailFlags(record);
    const bool byKey = api::equalOrNewerThanApiVersion("4.3.0");
    const bool keyHasId = key.has_int32value();
    const QPointer<UiContext> screen(context);
    ChangeSetSubmission submission = submissionOf<Set>(
        [key, byKey, flags](Set &set) {
            if (byKey)
                *set.mutable_actionobjectkey() = key;
            else
                set.set_actionid(key.int32value());
            if (flags.flagSent)
                set.set_sendemail(flags.sendEmail);
        },
        nullptr);
    auto update = [](const api::Api &api, const Set &set) { return api.action().updateAction(set); };
    if (isNewObject(key))
        submission.send = [record, key](ChangeSetMessage message) { return createAction(std::move(message), record, key); };
    else
        submission.send = [update, flags, screen, keyHasId](ChangeSetMessage message) {
            return updateAndEmail<Set>(std::move(message), update, flags, screen, keyHasId);
        };
    return submitChangeSet(meta::ChangeSet(std::move(key), std::move(record), recordFactory<miravolt_api::ActionRecord>()),
                           std::move(submission));
}

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitObjectTypeAssetData(ObjectKey key, meta::Record record)
{
    using Set = miravolt_api::AssetRecordChangeSet;
    const bool byKey = api::equalOrNewerThanApiVersion("4.3.0");
    ChangeSetSubmission submission = submissionOf<Set>(
        [key, byKey](Set &set) {
            if (byKey)
                *set.mutable_assetobjectkey() = key;
            else
                set.set_assetid(key.int32value());
        },
        nullptr);
    submission.send = [record, key](ChangeSetMessage message) { return sendAsset(std::move(message), record, key); };
    return submitChangeSet(
        meta::ChangeSet(std::move(key), std::move(record), recordFactory<miravolt_api::AssetRecord>(true)),
        std::move(submission));
}

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitMapviewData(ObjectKey key, meta::Record record)
{
    using Set = miravolt_api::MapViewRecordChangeSet;
    const std::int32_t id = key.int32value();
    const std::string user = applicationUsername();
    ChangeSetSubmission submission = submissionOf<Set>(
        [id, user](Set &set) {
            set.set_mapviewid(id);
            set.set_usr(user);
        },
        [](const api::Api &api, const Set &set) { return api.mapView().updateMapView(set); });
    if (isNewObject(key))
        submission.send = [](ChangeSetMessage message) { return createMapView(std::move(message)); };
    return submitChangeSet(meta::ChangeSet(std::move(key), std::move(record), recordFactory<miravolt_api::MapViewRecord>()),
                           std::move(submission));
}

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitObjectTypeLogBookData(ObjectKey key, meta::Record record,
                                                                              UiContext *context)
{
    using Set = miravolt_api::LogBookRecordChangeSet;
    if (record.changes().empty()) {
        miravolt_api::ChangeSetResult accepted;
        accepted.set_accepted(true);
        return answered(ChangeSetAnswer::success(accepted));
    }
    // The log book belongs to an asset, which the server reads from the stored values.
    const std::optional<ObjectKey> asset = looseObjectKey(record["AssetObjectKey"]);
    if (!asset) {
        ChangeSetAnswer unset(
            std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition, "AssetObjectKey is not set"));
        return answered(std::move(unset));
    }
    const QPointer<UiContext> screen(context);
    const meta::RecordKey logBook = record.recordKey();
    ChangeSetSubmission submission =
        submissionOf<Set>([key](Set &set) { *set.mutable_logbookobjectkey() = key; }, nullptr);
    submission.send = [asset, logBook, screen](ChangeSetMessage message) {
        return sendLogBook(std::move(message), *asset, logBook, screen);
    };
    return submitChangeSet(meta::ChangeSet(std::move(key), std::move(record), recordFactory<miravolt_api::LogBookRecord>()),
                           std::move(submission));
}

QCoro::Task<ChangeSetAnswer> ObjectRecordService::submitEmailMergeData(ObjectKey key, meta::Record record)
{
    for (const EmailTemplate &entry : kEmailTemplates) {
        const std::string name(entry.prefix);
        const std::string where(entry.context);
        QCoro::Task<ChangeSetAnswer> saving = saveTemplateIfChanged(record, name, where);
        const ChangeSetAnswer saved = co_await std::move(saving);
        if (saved.isFailure())
            co_return saved;
    }
    miravolt_api::ChangeSetResult result;
    result.set_accepted(true);
    *result.mutable_objectkey() = key;
    co_return ChangeSetAnswer::success(result);
}

} // namespace record
