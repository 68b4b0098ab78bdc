/*
 * Turns the inspection held in an asset record into lines of text and looks up the description of
 * its type in a code list. The date, inspector, organisation and notes are read from the record on
 * each call, while the matched type item and the fold of the notes are kept as state. A list read
 * runs as a coroutine, stores its item and emits changed(), on which a display should ask for the
 * lines again. typeText() can start the next read itself when the record's type has moved on.
 */
#include "custom_fields/current_inspection_summary.h"

#include "api/session/version_gates.h"
#include "meta/records/field_state.h"
#include "meta/records/record.h"
#include "meta/values/code_value.h"
#include "record/code_list_id.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <variant>

namespace custom_fields {

// Without a record the view keeps its defaults, an id of 0 and no inspection, so configured() is
// false. A field value that is no message, or a message of another type, also leaves the
// inspection null.
CurrentInspectionView CurrentInspectionView::of(const meta::Record *record)
{
    CurrentInspectionView view;
    if (!record)
        return view;
    const miravolt_api::ObjectKey &key = record->recordKey().objectKey();
    view.assetId = key.has_int32value() ? key.int32value() : 0;
    const meta::LooseValue value = (*record)["Inspection"];
    if (const auto *message = std::get_if<meta::WireMessage>(&value))
        view.inspectionRecord = std::dynamic_pointer_cast<const miravolt_api::InspectionRecord>(*message);
    return view;
}

std::int32_t CurrentInspectionView::typeCode() const
{
    return inspectionRecord && inspectionRecord->has_inspectiontype() ? inspectionRecord->inspectiontype().value() : 0;
}

// The higher gate is tested first because a server at 4.3.10 passes the 4.0.2 gate as well. With
// 4.1.0 the record decides; with 4.0.1 neither gate passes and the field is hidden.
bool currentInspectionHidden(const meta::Record *record)
{
    if (api::equalOrNewerThanApiVersion("4.3.10"))
        return true;
    if (api::equalOrNewerThanApiVersion("4.0.2"))
        return !CurrentInspectionView::of(record).configured();
    return true;
}

QString inspectionDateText(const miravolt_api::InspectionRecord *inspection)
{
    if (!inspection || !inspection->has_inspectiondate())
        return QString();
    const google::protobuf::Timestamp &date = inspection->inspectiondate();
    // Seconds and nanoseconds are joined into milliseconds: 1709251200 s and 500000000 ns give
    // 1709251200500. That instant is "Fri, Mar 1 2024" in UTC but "Thu, Feb 29 2024" in a zone
    // behind it. The C locale keeps the names English whatever the system language.
    const QDateTime instant =
        QDateTime::fromMSecsSinceEpoch(date.seconds() * 1000 + date.nanos() / 1'000'000, QTimeZone::utc()).toLocalTime();
    return QLocale::c().toString(instant, QStringLiteral("ddd, MMM d yyyy"));
}

CurrentInspectionSummary::CurrentInspectionSummary(meta::FieldState &fieldState, record::CodeFieldService codes,
                                                   QObject *parent)
    : QObject(parent), m_fieldState(fieldState), m_codes(std::move(codes))
{
    readInspectionTypes(this);
}

CurrentInspectionView CurrentInspectionSummary::view() const
{
    return CurrentInspectionView::of(&m_fieldState.record());
}

// The weak pointer lets the coroutine outlast the summary: it is checked on entry and again after
// the wait, before any member is touched.
QCoro::Task<void> readInspectionTypes(QPointer<CurrentInspectionSummary> summary)
{
    if (!summary)
        co_return;
    const std::int32_t code = summary->view().typeCode();
    const std::optional<record::CodeListId> id = record::CodeListId::fromParameter(
        miravolt_api::ObjectAttributeParameterType_CodeListName, "InspectionType",
        std::make_shared<const meta::CodeValue>(code));
    if (!id)
        co_return;
    // Read afresh each time; a list that cannot be read leaves the type line at "...".
    const meta::FutureValue<record::CodeListPtr> list = summary->m_codes.loadList(*id).withMaxAge();
    const meta::FutureValueStatePtr<record::CodeListPtr> state = co_await list.nextState();
    const auto &result = state->result();
    // On failure the method leaves without a signal and without changing the loaded flag or the
    // item.
    if (!summary || !result || !result->isSuccess() || !result->value() || !*result->value())
        co_return;
    summary->m_loaded = true;
    summary->m_list = *result->value();
    summary->m_typeItem.reset();
    // The code is read again because the record may have changed during the wait. If no item
    // matches, the item stays reset and typeText() gives no line; with duplicate codes the first
    // item wins.
    const std::int32_t current = summary->view().typeCode();
    for (const miravolt_api::CodeListItem &item : summary->m_list->items())
        if (item.codeid() == current) {
            summary->m_typeItem = item;
            break;
        }
    Q_EMIT summary->changed();
}

void CurrentInspectionSummary::startLoad()
{
    // Not from inside the redraw that noticed the change: the read may answer at once.
    QMetaObject::invokeMethod(
        this, [self = QPointer<CurrentInspectionSummary>(this)] { readInspectionTypes(self); }, Qt::QueuedConnection);
}

std::optional<QString> CurrentInspectionSummary::typeText()
{
    if (!m_loaded)
        return loadingText;
    if (!m_typeItem)
        return std::nullopt;
    const CurrentInspectionView shown = view();
    if (!shown.inspectionRecord || m_typeItem->codeid() != shown.typeCode()) {
        // Clearing the flag first keeps further redraws from queueing a second read. If the item
        // has code 3 and the record now says 5, this call still returns the text of 3, later calls
        // return "..." and the finished read brings the text of 5.
        m_loaded = false;
        startLoad();
    }
    return QString::fromStdString(m_typeItem->description());
}

QString CurrentInspectionSummary::dateText() const
{
    return inspectionDateText(view().inspectionRecord.get());
}

QString CurrentInspectionSummary::inspector() const
{
    const CurrentInspectionView shown = view();
    return shown.inspectionRecord ? QString::fromStdString(shown.inspectionRecord->inspector()) : QString();
}

std::optional<QString> CurrentInspectionSummary::organisation() const
{
    const CurrentInspectionView shown = view();
    if (!shown.inspectionRecord || shown.inspectionRecord->inspectororganisation().empty())
        return std::nullopt;
    return QString::fromStdString(shown.inspectionRecord->inspectororganisation());
}

QString CurrentInspectionSummary::notes() const
{
    const CurrentInspectionView shown = view();
    return shown.inspectionRecord ? QString::fromStdString(shown.inspectionRecord->inspectionnotes()) : QString();
}

void CurrentInspectionSummary::tapNotes()
{
    // The fold is kept here and not in the widget's labels, so it survives their rebuilding.
    m_showNotes = !m_showNotes;
    Q_EMIT changed();
}

} // namespace custom_fields

#include "moc_current_inspection_summary.cpp"
