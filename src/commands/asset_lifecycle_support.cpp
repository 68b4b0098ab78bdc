/*
 * Reads the caller's loosely typed record and the signed-in session for the lifecycle commands,
 * and carries out the send that ends a split or a replacement. The field readers try the possible
 * types in turn and give none instead of an error, so callers must handle a missing value. After a
 * send, the record's stored state is cleared first and the resulting asset's page opened second.
 */
#include "commands/asset_lifecycle_commands.h"

#include "commands/caller_rules.h"
#include "commands/command_store.h"
#include "commands/creation_support.h"

#include "api/session/miravolt_api_session.h"
#include "api/signin/session_roles.h"
#include "api/signin/session_store.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/date_format.h"
#include "meta/values/exact_decimal.h"
#include "record/header_service.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/profile.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QDateTime>

#include <variant>

namespace commands::asset_lifecycle {

std::optional<double> numberField(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue value = record[name];
    if (const auto *number = std::get_if<double>(&value))
        return *number;
    if (const auto *integer = std::get_if<std::int64_t>(&value))
        return double(*integer);
    // The decimal goes through its plain text, without an exponent, so the result is the nearest
    // double. A text that does not parse ends as none, not as 0.
    if (const auto *decimal = std::get_if<meta::ExactDecimal>(&value)) {
        bool ok = false;
        const double parsed = QString::fromStdString(decimal->toPlainString()).toDouble(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

std::optional<google::protobuf::Timestamp> timeField(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue value = record[name];
    // An invalid date-time does not count as a time; it falls through and ends as none.
    if (const auto *time = std::get_if<QDateTime>(&value); time && time->isValid())
        return meta::dateTimeToTimestamp(*time);
    // A message may hold the stamp directly or inside a TimestampValue wrapper; a wrapper without
    // a value gives none.
    if (const auto *message = std::get_if<meta::WireMessage>(&value); message && *message) {
        if (const auto *stamp = dynamic_cast<const google::protobuf::Timestamp *>(message->get()))
            return *stamp;
        if (const auto *stamp = dynamic_cast<const miravolt_api::TimestampValue *>(message->get());
            stamp && stamp->has_value())
            return stamp->value();
    }
    return std::nullopt;
}

bool mayChangeValuation(const CallerParameters &caller)
{
    // Being an administrator replaces only this first check: the asset's flag and the session's
    // permission below must still hold.
    if (!fieldIsEditPermission(caller.record) && !api::isApplicationAdmin())
        return false;
    const meta::LooseValue valuation = caller.record["ValuationAsset"];
    const auto *flag = std::get_if<bool>(&valuation);
    // A field that is missing or holds something other than a boolean counts as false.
    if (!flag || !*flag)
        return false;
    const std::optional<api::MiravoltApiSession> &session = api::sessionStore().model().apiSession();
    return session && session->assetValuationPermission() == miravolt_api::Permission_Edit;
}

QString sessionUserName()
{
    const std::optional<api::MiravoltApiSession> &session = api::sessionStore().model().apiSession();
    return session && session->summary() ? QString::fromStdString(session->summary()->applicationusername()) : QString();
}

// The parameters are taken by value so that they outlive the waits, and the context is a QPointer
// because its object may be destroyed during them.
QCoro::Task<void> sendThenOpen(QPointer<QObject> context, FormState sent, SendFunction send, std::string fallbackTitle)
{
    QCoro::Task<SendResult> sending = send(sent);
    const SendResult result = co_await std::move(sending);
    if (result.isFailure()) {
        meta::sendNotification(meta::UnknownErrorNotification::of(result.error()));
        co_return;
    }
    // Runs only after a success, so a failed send leaves the stored record state in place.
    QCoro::Task<void> clearing = commandStore().clearRecordState(sent.recordKey());
    co_await std::move(clearing);
    const std::optional<std::int32_t> id = creation::createdId(result);
    // The state has already been cleared here; without an id, or with id 0, there is just no page
    // to open.
    if (!id || *id == 0)
        co_return;
    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> fetching =
        record::fetchHeader(miravolt_api::ObjectType_Asset, *id);
    const std::optional<miravolt_api::ObjectHeader> header = co_await std::move(fetching);
    QCoro::Task<void> shown = creation::showCreated(context.data(), miravolt_api::ObjectType_Asset,
                                                    header ? header->objectname() : std::move(fallbackTitle), *id);
    co_await std::move(shown);
}

} // namespace commands::asset_lifecycle
