// The state of the cyclic action details dialog: the values it starts with (those of the first
// cycle), what its rows show, and the save that loads and updates each cycle in turn.
#include "commands/asset_dialog_states.h"
#include "commands/cyclic_action_commands.h"

#include "api/action_service_client.h"
#include "api/helpers/info_notification.h"
#include "api/signin/current_api_client.h"

#include "meta/results/err.h"
#include "meta/runtime/async.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/value_text.h"

#include "miravolt_software/api_v4/actions.pb.h"

#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QTimeZone>

#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace commands {

namespace {

// pickDate writes with this pattern and initialPickerDate reads with it; save goes through dayOf
// instead, which splits the text itself.
constexpr const char *datePattern = "yyyy-MM-dd";

// "12.0" for 12, "2.5" for 2.5.
QString realText(double value)
{
    std::string text = meta::doubleText(value);
    // The finite test keeps infinity and NaN as they are, and a text that already has a point or
    // an exponent gets no ".0", which would not read as a number after an exponent.
    if (std::isfinite(value) && value == std::floor(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return QString::fromStdString(text);
}

// The day of a "yyyy-MM-dd" text: its first three parts at "-" as integers. Throws for a text
// that does not read as a day.
QDate dayOf(const QString &text)
{
    // An empty text splits into one empty part and is refused below. Parts after the third are
    // ignored, so "2024-03-05-9" reads as 5 March 2024.
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() < 3)
        throw std::invalid_argument("FormatException: Invalid date format " + text.toStdString());
    int numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // Each part is trimmed and needs no leading zero, so "2024- 3-5" is accepted.
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            throw std::invalid_argument("FormatException: Invalid radix-10 number " + parts[i].toStdString());
    }
    // Three integers need not make a day: 2023-02-30 passes the loop and is refused by the
    // validity test.
    const QDate day(numbers[0], numbers[1], numbers[2]);
    if (!day.isValid())
        throw std::invalid_argument("FormatException: Invalid date " + text.toStdString());
    return day;
}

// An empty, unreadable or infinite text counts as 0, so unlike a bad date it never stops the save.
// The C locale makes the point the decimal sign whatever the user's language: " 1.5 " gives 1.5,
// "abc" gives 0.
double changeOf(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value) ? value : 0;
}

} // namespace

CyclicActionDetailsModel::CyclicActionDetailsModel(CyclicActionDetailsDialogRequest request, QObject *parent)
    : QObject(parent), m_request(std::move(request))
{
    // response() dereferences the details without a check, so null details are replaced here by an
    // empty message, before anything reads them.
    if (!m_request.details)
        m_request.details = std::make_shared<const miravolt_api::GetCyclicActionDetailsResponse>();
    const CyclicActionDetailsStart start = cyclicActionDetailsStart(*m_request.details);
    m_date = start.date;
    m_modifyDuration = start.modifyDuration;
    m_cycleStopped = start.cycleStopped;
}

CyclicActionDetailsModel::~CyclicActionDetailsModel() = default;

const miravolt_api::GetCyclicActionDetailsResponse &CyclicActionDetailsModel::response() const
{
    return *m_request.details;
}

QString CyclicActionDetailsModel::heading() const
{
    // The number is the request's count, not the length of the key list that save walks.
    return QStringLiteral("Editing %1 action cycles.").arg(m_request.count);
}

QString CyclicActionDetailsModel::standardDurationText() const
{
    // With a duration of 12 and the unit "h" this is "12.0 h"; an unset duration reads as 0.
    return realText(response().details().standardactionduration().value()) + QLatin1Char(' ') + unitText();
}

QString CyclicActionDetailsModel::unitText() const
{
    return QString::fromStdString(response().details().std_action_cycle_unit());
}

QString CyclicActionDetailsModel::workOrderFormat() const
{
    return QString::fromStdString(response().details().woformat());
}

QString CyclicActionDetailsModel::standardAction() const
{
    return QString::fromStdString(response().details().stdactiondescription());
}

void CyclicActionDetailsModel::setDateText(const QString &text)
{
    // The text is stored unchecked; a text that is no day is found only when save calls dayOf.
    m_date = text;
    Q_EMIT changed();
}

void CyclicActionDetailsModel::setModifyDuration(const QString &text)
{
    m_modifyDuration = text;
    Q_EMIT changed();
}

void CyclicActionDetailsModel::setCycleStopped(const QString &choice)
{
    // save compares this with exactly "Yes"; another text, the empty one included, means not
    // stopped.
    m_cycleStopped = choice;
    Q_EMIT changed();
}

void CyclicActionDetailsModel::pickDate(const QDate &date)
{
    // The C locale keeps digits and order independent of the user's language, so dayOf can read
    // the text back: 5 March 2024 becomes "2024-03-05".
    m_date = QLocale::c().toString(date, QString::fromLatin1(datePattern));
    Q_EMIT changed();
}

QDate CyclicActionDetailsModel::initialPickerDate(const QDate &today) const
{
    if (m_date.isEmpty())
        return today;
    const QDate parsed = QLocale::c().toDate(m_date, QString::fromLatin1(datePattern));
    // A text typed by hand may not match the pattern, and the picker then starts at today.
    return parsed.isValid() ? parsed : today;
}

// Updates the cycles one after another. A cycle that cannot be loaded or updated is reported and
// counted, and the loop goes on; an exception ends the loop with false and without calling
// `close`, while cycles already updated stay so. True means the loop reached its end, even if
// every cycle failed.
QCoro::Task<bool> CyclicActionDetailsModel::save(std::function<void()> close)
{
    // Everything the save needs is copied: the dialog may close while it runs.
    const CyclicActionDetailsDialogRequest request = m_request;
    const QString dateText = m_date;
    const double change = changeOf(m_modifyDuration);
    const bool stopped = m_cycleStopped == QStringLiteral("Yes");
    QPointer<CyclicActionDetailsModel> self(this);
    int updated = 0;
    int failed = 0;
    try {
        // A bad date throws here, before the first call, so no cycle is touched. Noon UTC still
        // falls on the chosen day in zones less than 12 hours away, where midnight would slip to
        // the day before west of UTC. 2024-03-05 gives 1709640000 seconds.
        const QDateTime noon(dayOf(dateText), QTime(12, 0), QTimeZone::utc());
        google::protobuf::Timestamp nextDue;
        nextDue.set_seconds(noon.toSecsSinceEpoch());
        const std::int32_t assetId = request.assetKey.int32value();
        int position = 0;
        for (const miravolt_api::ObjectKey &cycle : request.cyclicActionKeys) {
            // Counted from 1 and raised before the calls, so the messages name a cycle by its
            // place in the list even after earlier ones failed.
            ++position;
            miravolt_api::GetCyclicActionDetailsRequest load;
            *load.mutable_cyclicactionobjectkey() = cycle;
            load.set_assetid(assetId);
            QCoro::Task<meta::Result<miravolt_api::GetCyclicActionDetailsResponse>> loading =
                api::currentApiClient().call([load](const api::Api &api) { return api.action().getCyclicActionDetails(load); });
            const meta::Result<miravolt_api::GetCyclicActionDetailsResponse> loaded = co_await std::move(loading);
            // A successful answer without a value counts as a failed load too, since the code
            // below dereferences it.
            if (loaded.isFailure() || !loaded.value()) {
                api::sendInfoNotification({QStringLiteral("Failed to load details for cyclic action %1").arg(position)});
                ++failed;
                continue;
            }
            const miravolt_api::CyclicActionDetails &original = loaded.value()->details();
            // The updated details are built field by field from the freshly loaded ones: a field
            // that is not copied or set here goes out unset.
            miravolt_api::CyclicActionDetails changed;
            changed.set_assetid(original.assetid());
            // mutable_standardactionduration would create the field, so the test keeps an unset
            // duration unset.
            if (original.has_standardactionduration())
                *changed.mutable_standardactionduration() = original.standardactionduration();
            changed.set_std_action_cycle_unit(original.std_action_cycle_unit());
            changed.set_woformat(original.woformat());
            changed.set_stdactiondescription(original.stdactiondescription());
            *changed.mutable_nextdue() = nextDue;
            // Every cycle gets the same change, due date and stopped flag, whatever it held
            // before.
            changed.mutable_mod_duration()->set_value(change);
            changed.set_cyclestopped(stopped);

            miravolt_api::CyclicActionRecordChangeSet changeSet;
            changeSet.set_stdactionid(cycle.int32value());
            if (original.has_nextdue())
                *changeSet.mutable_lastedit() = original.nextdue();
            *changeSet.mutable_original() = original;
            *changeSet.mutable_updated() = changed;
            QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> sending = api::currentApiClient().call(
                [changeSet](const api::Api &api) { return api.action().updateCyclicAction(changeSet); });
            const meta::Result<miravolt_api::ChangeSetResult> result = co_await std::move(sending);
            if (result.isFailure()) {
                api::sendInfoNotification({QStringLiteral("Failed to update cyclic action %1").arg(position)});
                ++failed;
            } else {
                ++updated;
            }
        }
    } catch (...) {
        meta::sendNotification(
            meta::UnknownErrorNotification::of(std::make_shared<const meta::Err>(meta::Err::coerce(std::current_exception()))));
        co_return false;
    }
    // Called here and again after the pause; with the callback from editDetails, one save raises
    // the refresh counter twice while that model lives.
    if (request.onDone)
        request.onDone();
    if (close)
        close();
    // The pause is bound to this state: the dialog keeps it until the save has ended.
    (void)co_await meta::delay(std::chrono::milliseconds(50), self.data());
    if (request.onDone)
        request.onDone();
    // 3 updated and 0 failed gives the success text, 2 and 1 gives "2 updated, 1 failed.". No
    // update at all, which includes an empty key list, gives the all-failed text.
    if (updated >= 1 && failed == 0)
        api::sendInfoNotification({QStringLiteral("%1 cyclic action(s) updated successfully.").arg(updated)});
    else if (updated == 0)
        api::sendInfoNotification({QString::fromUtf8(allFailedText)});
    else
        api::sendInfoNotification({QStringLiteral("%1 updated, %2 failed.").arg(updated).arg(failed)});
    co_return true;
}

} // namespace commands
