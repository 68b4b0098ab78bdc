/*
 * Turns edits in the split, replace and retire dialogs into fields of the command to send. The
 * split balance and the replace state write into a command shared with their creator, whereas the
 * retire state fills a copy on request. A split edit is first held as text and reaches the
 * measurements only through a recalculation, by timer or by settle(), so settle() must run before
 * that command is read. A candidate list loads itself on construction and reports its choice
 * through a callback whose argument fits takeType and takeAsset.
 */
#include "commands/asset_lifecycle_dialogs.h"

#include "api/asset_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/future/future_value.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/clock.h"
#include "meta/values/date_format.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/util/message_differencer.h>
#include <google/protobuf/wrappers.pb.h>

#include <QPointer>

#include <atomic>
#include <chrono>

namespace commands {

namespace {

using google::protobuf::util::MessageDifferencer;

// The text's number; 0 for a text that does not read as one.
double parsedOrZero(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0;
}

// `value` kept to hundredths, as its two-decimal text reads back.
double rounded(double value)
{
    // Going through the text makes the stored number the one the field's own text parses to, so a
    // follow-up round meets the same value: 33.333 becomes "33.33" and then 33.33.
    return twoDecimals(value).toDouble();
}

bool sameTime(const google::protobuf::Timestamp &a, const google::protobuf::Timestamp &b)
{
    return a.seconds() == b.seconds() && a.nanos() == b.nanos();
}

// Brings two different answers down to one list of headers. A failed call passes its error on,
// while a success that carries no value gives an empty list and not a failure.
QCoro::Task<meta::Result<std::vector<miravolt_api::ObjectHeader>>> loadCandidates(std::int32_t assetId, bool assets)
{
    google::protobuf::Int32Value id;
    id.set_value(assetId);
    std::vector<miravolt_api::ObjectHeader> headers;
    if (assets) {
        QCoro::Task<meta::Result<miravolt_api::AssetsForReplacementResponse>> calling = api::currentApiClient().call(
            [id](const api::Api &api) { return api.asset().getAssetsForReplacement(id); });
        const meta::Result<miravolt_api::AssetsForReplacementResponse> answer = co_await std::move(calling);
        if (answer.isFailure())
            co_return meta::Result<std::vector<miravolt_api::ObjectHeader>>(answer.error());
        if (answer.value())
            headers.assign(answer.value()->headers().begin(), answer.value()->headers().end());
    } else {
        QCoro::Task<meta::Result<miravolt_api::AssetTypesForReplacementResponse>> calling =
            api::currentApiClient().call([id](const api::Api &api) { return api.asset().getTypesForReplacement(id); });
        const meta::Result<miravolt_api::AssetTypesForReplacementResponse> answer = co_await std::move(calling);
        if (answer.isFailure())
            co_return meta::Result<std::vector<miravolt_api::ObjectHeader>>(answer.error());
        if (answer.value())
            headers.assign(answer.value()->headers().begin(), answer.value()->headers().end());
    }
    co_return meta::Result<std::vector<miravolt_api::ObjectHeader>>(
        meta::Success<std::vector<miravolt_api::ObjectHeader>>{std::move(headers)});
}

} // namespace

// Fixed notation in the C locale, without exponent or group separators, so parsedOrZero can read
// the result back: 1234567.5 gives "1234567.50".
QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

// The split balance.

SplitAssetBalance::SplitAssetBalance(std::shared_ptr<miravolt_api::SplitAssetCommand> command,
                                     double currentMeasurement, QObject *parent)
    : QObject(parent), m_command(std::move(command)), m_current(currentMeasurement)
{
    // A measurement missing from the command reads as 0 here and shows as "0.00"; reading it does
    // not create the field.
    m_currentAssetText = twoDecimals(m_command->newmeasurementforcurrentasset().value());
    m_newAssetText = twoDecimals(m_command->newmeasurementfornewasset().value());
    m_date = m_command->has_lasttrandate() ? m_command->lasttrandate() : meta::dateTimeToTimestamp(meta::clock().now());
}

SplitAssetBalance::~SplitAssetBalance() = default;

void SplitAssetBalance::editCurrentAsset(const QString &text)
{
    m_currentAssetText = text;
    edit(false, text);
}

void SplitAssetBalance::editNewAsset(const QString &text)
{
    m_newAssetText = text;
    edit(true, text);
}

// m_pending and m_pendingFromNew are set and cleared together. Clearing them first means the
// latest edit alone is waiting, and an emptied field leaves the command with the measurements of
// the last recalculation.
void SplitAssetBalance::edit(bool fromNew, const QString &text)
{
    m_pending.reset();
    m_pendingFromNew.reset();
    if (text.isEmpty())
        return;
    // This object ties the delayed step to the balance: it goes when the balance is destroyed, and
    // the step, which captures `this`, is dropped with it.
    m_pending = std::make_unique<QObject>();
    m_pendingFromNew = fromNew;
    meta::runAfter(std::chrono::milliseconds(delayMs), m_pending.get(), [this, fromNew] {
        // Released after the step: the step must not destroy its own context while it runs.
        QObject *running = m_pending.release();
        // Cleared before recalculating, because recalculate() may itself start a new pending edit,
        // which a later reset would throw away.
        m_pendingFromNew.reset();
        recalculate(fromNew);
        running->deleteLater();
    });
}

// With a current measurement of 100 and "30" typed for the current asset, the first round writes
// 30 and 70 and sets the texts to "30.00" and "70.00", which leaves a new edit pending. The second
// round starts from 70, finds both texts right and leaves nothing pending.
void SplitAssetBalance::settle()
{
    // The round a synchronisation starts finds nothing to change, so this ends.
    for (int round = 0; round < 3 && m_pendingFromNew; ++round) {
        const bool fromNew = *m_pendingFromNew;
        m_pending.reset();
        m_pendingFromNew.reset();
        recalculate(fromNew);
    }
    // Drops whatever the last permitted round left pending, so no timer changes the command after
    // settle() has returned.
    m_pending.reset();
    m_pendingFromNew.reset();
}

void SplitAssetBalance::recalculate(bool fromNew)
{
    // The edited side is taken from its text and the other side gets the remainder. With a current
    // measurement of 100, "40.256" for the new asset stores 40.26 there and 59.74 for the current
    // one; an unreadable text counts as 0 and leaves the whole 100 to the other asset.
    double value = parsedOrZero(fromNew ? m_newAssetText : m_currentAssetText);
    const bool isPresentCurrent = m_command->has_newmeasurementforcurrentasset() &&
                                  value == m_command->newmeasurementforcurrentasset().value();
    if (!isPresentCurrent && value > m_current)
        value = m_current;
    // Neither asset can be given more than the whole, nor less than nothing.
    if (value < 0)
        value = 0;
    // The mutable accessors create missing wrappers, so after a recalculation both measurements
    // are present in the command, even one that is 0.
    google::protobuf::DoubleValue *own =
        fromNew ? m_command->mutable_newmeasurementfornewasset() : m_command->mutable_newmeasurementforcurrentasset();
    google::protobuf::DoubleValue *other =
        fromNew ? m_command->mutable_newmeasurementforcurrentasset() : m_command->mutable_newmeasurementfornewasset();
    own->set_value(rounded(value));
    other->set_value(rounded(m_current - value));

    // The fields follow the command; a field set here counts as an edit, whose round finds
    // the same values.
    const QString currentText = twoDecimals(m_command->newmeasurementforcurrentasset().value());
    const QString newText = twoDecimals(m_command->newmeasurementfornewasset().value());
    bool changed = false;
    if (m_currentAssetText != currentText) {
        editCurrentAsset(currentText);
        changed = true;
    }
    // When both texts change, this edit replaces the pending step of the one above, so a single
    // follow-up round remains and it starts from the new asset's text.
    if (m_newAssetText != newText) {
        editNewAsset(newText);
        changed = true;
    }
    // Raised once, after both texts are in place, so a listener never reads one new text beside
    // one old one.
    if (changed)
        Q_EMIT textsChanged();
}

void SplitAssetBalance::pickTransactionDate(const google::protobuf::Timestamp &date)
{
    m_date = date;
    *m_command->mutable_lasttrandate() = date;
}

// The wrapper is created on the first change, so notes that are typed and then emptied stay in the
// command as a present, empty text.
void SplitAssetBalance::setNotes(const QString &text)
{
    m_command->mutable_comments()->set_value(text.toStdString());
}

// The replace state.

ReplaceAssetState::ReplaceAssetState(std::shared_ptr<miravolt_api::ReplaceAssetCommand> command, QObject *parent)
    : QObject(parent), m_command(std::move(command))
{
    // The date is written to the command at once, without setting the date mark: only a date
    // picked by the user counts as a change.
    m_date = meta::dateTimeToTimestamp(meta::clock().now());
    *m_command->mutable_replacementdate() = m_date;
    // 0 stands for "no type", as it does in takeType(), so choosing nothing for a command that
    // came without a type sets no mark.
    m_startTypeId = m_command->has_updatedassettypeid() ? m_command->updatedassettypeid().value() : 0;
    // A copy is needed because the command is edited in place, and its own key would change along
    // with each choice. Null means the command came without a key.
    if (m_command->has_updatedassetobjectkey())
        m_startAsset = std::make_shared<const miravolt_api::ObjectKey>(m_command->updatedassetobjectkey());
}

ReplaceAssetState::~ReplaceAssetState() = default;

// Entering a mode blanks the choice that belongs to the other one: reuse writes an asset key with
// id 0, a new asset resets the type to 0 but leaves its wrapper present. Switching back does not
// restore an earlier choice.
void ReplaceAssetState::setReuseAsset(bool reuse)
{
    m_reuse = reuse;
    if (reuse)
        *m_command->mutable_updatedassetobjectkey() = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 0});
    else
        m_command->mutable_updatedassettypeid()->Clear();
    Q_EMIT changed();
}

void ReplaceAssetState::setProceedsText(const QString &text)
{
    m_proceeds = text;
    // The mark compares texts, not amounts: "0" differs from the starting "0.00" and is marked,
    // although both read as 0. Typing the starting text again removes the mark.
    m_marks.proceeds = text != proceedsStart;
    m_command->mutable_proceeds()->set_value(parsedOrZero(text));
    Q_EMIT changed();
}

void ReplaceAssetState::setCostText(const QString &text)
{
    m_cost = text;
    m_marks.cost = text != costStart;
    // An unreadable text writes 0 to the command, while the field keeps what was typed.
    m_command->mutable_cost()->set_value(parsedOrZero(text));
    Q_EMIT changed();
}

// The mode check matters because a candidate list reports its first entry as soon as it has
// loaded, which can happen while the other mode is active; that report must not overwrite the
// command.
void ReplaceAssetState::takeType(const std::optional<miravolt_api::ObjectHeader> &header)
{
    if (!m_reuse)
        return;
    google::protobuf::Int32Value *type = m_command->mutable_updatedassettypeid();
    type->Clear();
    const std::int32_t id = header ? header->objectkey().int32value() : 0;
    if (header)
        type->set_value(id);
    // With a starting type of 7, choosing 9 sets the mark and going back to 7 removes it.
    m_marks.type = id != m_startTypeId;
    Q_EMIT changed();
}

void ReplaceAssetState::takeAsset(const std::optional<miravolt_api::ObjectHeader> &header)
{
    if (m_reuse)
        return;
    // No header gives the key with id 0, the same blank key setReuseAsset() writes.
    const miravolt_api::ObjectKey key =
        meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = header ? header->objectkey().int32value() : 0});
    *m_command->mutable_updatedassetobjectkey() = key;
    // Without a starting key, whatever is taken counts as a change, even the blank key.
    m_marks.asset = !m_startAsset || !MessageDifferencer::Equals(key, *m_startAsset);
    Q_EMIT changed();
}

void ReplaceAssetState::pickDate(const google::protobuf::Timestamp &date)
{
    m_date = date;
    *m_command->mutable_replacementdate() = date;
    // Set by the act of picking, so choosing the date already shown marks it too.
    m_marks.date = true;
    Q_EMIT changed();
}

// The candidate lists.

struct ObjectHeaderListState::Data {
    miravolt_api::ObjectKey asset;
    // May be empty; it is tested before each call.
    OnSelected onSelected;
    Load load;
    std::vector<miravolt_api::ObjectHeader> headers;
    // A copy of the entry, not a reference into `headers`. selected() points at this storage, so
    // that pointer shows the next choice after a pick.
    std::optional<miravolt_api::ObjectHeader> selected;
};

ObjectHeaderListState::ObjectHeaderListState(const miravolt_api::ObjectKey &asset, bool assets, bool readOnly,
                                             OnSelected onSelected, Load load, QObject *parent)
    : QObject(parent), m_d(std::make_unique<Data>()), m_assets(assets), m_readOnly(readOnly)
{
    m_d->asset = asset;
    m_d->onSelected = std::move(onSelected);
    m_d->load = load ? std::move(load) : Load(loadCandidates);
    // The time alone may repeat (two lists built at one instant): a count keeps every load's
    // key its own.
    static std::atomic<std::uint64_t> loads{0};
    m_key = "ObjectHeaderList(" + meta::objectKeyString(asset) + (assets ? "true" : "false") +
            (readOnly ? "true" : "false") + std::to_string(meta::clock().now().toMSecsSinceEpoch()) + "#" +
            std::to_string(++loads) + ")";
    // The key and the loader must be set before this call, since the coroutine starts running at
    // once and reads them. Dropping the returned task does not stop the load.
    static_cast<void>(start());
}

ObjectHeaderListState::~ObjectHeaderListState() = default;

const std::vector<miravolt_api::ObjectHeader> &ObjectHeaderListState::headers() const
{
    return m_d->headers;
}

const miravolt_api::ObjectHeader *ObjectHeaderListState::selected() const
{
    return m_d->selected ? &*m_d->selected : nullptr;
}

// The list may be destroyed while the load is under way. What the load needs is therefore copied
// out of the members first, and the members are touched again only after `self` has been checked.
QCoro::Task<void> ObjectHeaderListState::start()
{
    const QPointer<ObjectHeaderListState> self(this);
    const std::int32_t assetId = m_d->asset.int32value();
    const Load load = m_d->load;
    const bool assets = m_assets;
    // The assets response serves as the carrier of the headers for both kinds of list, so one
    // future value type is enough, even when types are loaded.
    const meta::FutureValue<miravolt_api::AssetsForReplacementResponse> value(
        m_key,
        [load, assetId, assets](std::optional<miravolt_api::AssetsForReplacementResponse>)
            -> QCoro::Task<meta::Result<miravolt_api::AssetsForReplacementResponse>> {
            QCoro::Task<meta::Result<std::vector<miravolt_api::ObjectHeader>>> loading = load(assetId, assets);
            const meta::Result<std::vector<miravolt_api::ObjectHeader>> loaded = co_await std::move(loading);
            if (loaded.isFailure())
                co_return meta::Result<miravolt_api::AssetsForReplacementResponse>(loaded.error());
            miravolt_api::AssetsForReplacementResponse out;
            if (loaded.value())
                for (const miravolt_api::ObjectHeader &header : *loaded.value())
                    *out.add_headers() = header;
            co_return meta::Result<miravolt_api::AssetsForReplacementResponse>(
                meta::Success<miravolt_api::AssetsForReplacementResponse>{std::move(out)});
        },
        meta::Duration::zero());
    meta::FutureValueStatePtr<miravolt_api::AssetsForReplacementResponse> state;
    // Passes over the loading states until a settled one arrives; a null state ends the wait too
    // and is treated as a failure below.
    do {
        QCoro::Task<meta::FutureValueStatePtr<miravolt_api::AssetsForReplacementResponse>> next = value.nextState();
        state = co_await std::move(next);
    } while (state && state->status() == meta::FutureValueStatus::loading);
    if (!self)
        co_return;
    if (!state || state->failure() || !state->value()) {
        self->m_status = Status::Failed;
        Q_EMIT self->changed();
        co_return;
    }
    self->m_d->headers.assign(state->value()->headers().begin(), state->value()->headers().end());
    self->m_status = Status::Loaded;
    // The first entry is chosen and reported even for a read-only list, which only refuses later
    // picks. An empty list counts as loaded, but nothing is selected and the callback is not
    // called.
    if (!self->m_d->headers.empty()) {
        self->m_d->selected = self->m_d->headers.front();
        if (self->m_d->onSelected)
            self->m_d->onSelected(self->m_d->selected);
    }
    // Checked again because the callback runs outside code, which may have destroyed this list.
    if (self)
        Q_EMIT self->changed();
}

// Until the load succeeds there are no headers, so each index is out of range and the pick is
// ignored. Picking the present entry again reports it again.
void ObjectHeaderListState::pick(std::size_t index)
{
    if (m_readOnly || index >= m_d->headers.size())
        return;
    m_d->selected = m_d->headers[index];
    if (m_d->onSelected)
        m_d->onSelected(m_d->selected);
    Q_EMIT changed();
}

// The list is also empty while loading and after a failure, so this text alone does not tell those
// cases apart; status() does.
QString ObjectHeaderListState::hint() const
{
    return m_d->headers.empty() ? QStringLiteral("No data available") : QStringLiteral("Tap to select");
}

QString ObjectHeaderListState::tooltipOf(const miravolt_api::ObjectHeader &header)
{
    return QString::fromStdString(header.objectname()) + QStringLiteral(": ") +
           QString::number(header.objectkey().int32value());
}

QString ObjectHeaderListState::closedText() const
{
    return m_d->selected ? QStringLiteral(" ") + QString::fromStdString(m_d->selected->objectname()) : QString();
}

// The retire state.

RetireAssetState::RetireAssetState(const miravolt_api::RetireAssetCommand &command, const QString &sessionUserName,
                                   QObject *parent)
    : QObject(parent), m_command(std::make_unique<miravolt_api::RetireAssetCommand>(command))
{
    m_reason = QString::fromStdString(command.retirementreason().value());
    // The session's name wins over the one in the command, and it becomes the starting value
    // below, so this replacement is not marked as a change.
    m_retiredBy = !sessionUserName.isEmpty() ? sessionUserName : QString::fromStdString(command.retiredby().value());
    m_date = command.retirementdate();
    m_startReason = m_reason;
    m_startRetiredBy = m_retiredBy;
    m_startDate = m_date;
}

RetireAssetState::~RetireAssetState() = default;

void RetireAssetState::setReason(const QString &text)
{
    m_reason = text;
    // Follows the text both ways: typing the starting reason again removes the mark.
    m_reasonMark = text != m_startReason;
    Q_EMIT changed();
}

void RetireAssetState::setRetiredBy(const QString &text)
{
    m_retiredBy = text;
    m_retiredByMark = text != m_startRetiredBy;
    Q_EMIT changed();
}

void RetireAssetState::pickDate(const google::protobuf::Timestamp &date)
{
    m_date = date;
    // The comparison goes down to the nanosecond, so the same day at another time of day counts as
    // a different date.
    if (!sameTime(date, m_startDate))
        m_dateMark = true;
    Q_EMIT changed();
}

// Works on a copy, so it can be called repeatedly and the held command stays as built. Fields
// other than these three go out unchanged.
miravolt_api::RetireAssetCommand RetireAssetState::written() const
{
    miravolt_api::RetireAssetCommand out = *m_command;
    out.mutable_retirementreason()->set_value(m_reason.toStdString());
    out.mutable_retiredby()->set_value(m_retiredBy.toStdString());
    *out.mutable_retirementdate() = m_date;
    return out;
}

QString RetireAssetState::boxTitle(const std::optional<miravolt_api::ObjectHeader> &header)
{
    return QStringLiteral("Retire ") + (header ? QString::fromStdString(header->objectname()) : QString());
}

} // namespace commands

#include "moc_asset_lifecycle_dialogs.cpp"
