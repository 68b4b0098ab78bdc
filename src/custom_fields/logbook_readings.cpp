/*
 * Keeps the editing rules of a logbook's readings apart from widgets: slot lookups by protobuf
 * reflection, the conversion between cell text and numbers, and a working list of rows.
 * takeFromField fills that list from the field's set; each row edit changes the list and then
 * calls write, which builds a whole new set from the list and the field's present titles, units
 * and assets. Title and unit edits go another way: they write a changed copy of the field's
 * current set. fieldChanged takes the list from the field again only while the record reports no
 * pending changes, so rows being edited are not replaced.
 */
#include "custom_fields/logbook_readings.h"

#include "meta/runtime/clock.h"
#include "meta/values/date_format.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/logbook.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>
#include <google/protobuf/wrappers.pb.h>

#include <QLocale>
#include <QPointer>

#include <algorithm>

namespace custom_fields {

using miravolt_api::AssetsByLogBook;
using miravolt_api::CodeListItem;
using miravolt_api::LogBookReadings;
using miravolt_api::ObjectHeader;
using google::protobuf::FieldDescriptor;

namespace {

// mainReading is -1 and fails this test: titles and units have no entry for it, and valueField
// lets it through by a test of its own.
bool validSlot(int slot) { return slot >= 0 && slot < readingSlotCount; }

// The fields of a slot in a set (title and unit) and in a row (value), looked up once.
struct SlotFields {
    std::array<const FieldDescriptor *, readingSlotCount> title{};
    std::array<const FieldDescriptor *, readingSlotCount> unit{};
    // Index slot + 1: the main reading first.
    std::array<const FieldDescriptor *, readingSlotCount + 1> value{};

    SlotFields()
    {
        const auto *set = ReadingsSet::descriptor();
        const auto *row = LogBookReadings::descriptor();
        // Slot 0 has field names of its own, outside the numbered pattern of the loop below.
        title[0] = set->FindFieldByName("OtherReadingDescription");
        unit[0] = set->FindFieldByName("OtherReadingUnit");
        value[0] = row->FindFieldByName("Reading");
        value[1] = row->FindFieldByName("OtherReading");
        // For n = 3 the title is "Reading3" and the unit "Reading3Unit" of the set, while the
        // row's "Reading3" goes to value[4], as the main reading takes the first place there.
        for (int n = 1; n < readingSlotCount; ++n) {
            const std::string name = "Reading" + std::to_string(n);
            title[std::size_t(n)] = set->FindFieldByName(name);
            unit[std::size_t(n)] = set->FindFieldByName(name + "Unit");
            value[std::size_t(n + 1)] = row->FindFieldByName(name);
        }
    }
};

const SlotFields &slotFields()
{
    // Built on the first call. The descriptors belong to the generated message types and last as
    // long as the program, so the pointers can be kept.
    static const SlotFields fields;
    return fields;
}

const FieldDescriptor *valueField(int slot)
{
    // Slot -1 maps to index 0, slot 0 to 1 and slot 15 to 16. Any other slot gives null, which the
    // callers take as "no such reading".
    return slot == mainReading || validSlot(slot) ? slotFields().value[std::size_t(slot + 1)] : nullptr;
}

const CodeListItem *unitNamed(const std::vector<CodeListItem> &units, std::int64_t code)
{
    // The first item with the code wins. The result points into the given list, so it lasts only
    // until that list is changed or gone.
    const auto found = std::ranges::find_if(units, [code](const CodeListItem &item) { return item.codeid() == code; });
    return found == units.end() ? nullptr : &*found;
}

QDateTime dateOf(const google::protobuf::Timestamp &stamp) { return meta::timestampToDateTime(stamp).toLocalTime(); }

} // namespace

QString readingSlotTitle(const ReadingsSet &set, int slot)
{
    if (!validSlot(slot))
        return {};
    // An unset string field reads as its default, the empty text, so no presence test is needed
    // here.
    return QString::fromStdString(set.GetReflection()->GetString(set, slotFields().title[std::size_t(slot)]));
}

int readingSlotUnit(const ReadingsSet &set, int slot)
{
    if (!validSlot(slot))
        return 0;
    const auto *field = slotFields().unit[std::size_t(slot)];
    // The unit is a wrapper message with a presence of its own; an absent one and a stored 0 both
    // come out as 0.
    if (!set.GetReflection()->HasField(set, field))
        return 0;
    // The cast relies on the field being declared as Int32Value. Reflection hands out the base
    // Message, so the compiler would not notice a changed field type.
    return static_cast<const google::protobuf::Int32Value &>(set.GetReflection()->GetMessage(set, field)).value();
}

// A title of blanks counts as a title here. readingColumns trims before its test for slot 0 alone.
bool readingSlotHasTitle(const ReadingsSet &set, int slot) { return !readingSlotTitle(set, slot).isEmpty(); }

void setReadingSlotTitle(ReadingsSet &set, int slot, const QString &title)
{
    if (validSlot(slot))
        set.GetReflection()->SetString(&set, slotFields().title[std::size_t(slot)], title.toStdString());
}

void setReadingSlotUnit(ReadingsSet &set, int slot, int unit)
{
    if (!validSlot(slot))
        return;
    // MutableMessage creates the wrapper when it is absent, so writing 0 leaves a present wrapper
    // holding 0, not an unset field.
    auto *message = set.GetReflection()->MutableMessage(&set, slotFields().unit[std::size_t(slot)]);
    static_cast<google::protobuf::Int32Value *>(message)->set_value(unit);
}

std::optional<double> readingValue(const LogBookReadings &row, int slot)
{
    const FieldDescriptor *field = valueField(slot);
    // Presence keeps a reading of 0 apart from one not entered: the first answers 0.0, the second
    // none.
    if (!field || !row.GetReflection()->HasField(row, field))
        return std::nullopt;
    return static_cast<const google::protobuf::DoubleValue &>(row.GetReflection()->GetMessage(row, field)).value();
}

void setReadingValue(LogBookReadings &row, int slot, double value)
{
    if (const FieldDescriptor *field = valueField(slot))
        static_cast<google::protobuf::DoubleValue *>(row.GetReflection()->MutableMessage(&row, field))->set_value(value);
}

QString readingText(std::optional<double> value)
{
    const double number = value.value_or(0);
    // 1e20 first comes out as "1e+20"; the 'f' format below spells out its digits, and ".0" is
    // then added. 12.5 passes through unchanged, and 12 becomes "12.0".
    QString text = QString::number(number, 'g', QLocale::FloatingPointShortest);
    if (text.contains(QLatin1Char('e')))
        text = QString::number(number, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

std::optional<double> readingNumber(const QString &typed)
{
    QString text = typed;
    // A comma is a group mark, not a decimal one: "1,234.5" reads as 1234.5, and a lone "," leaves
    // an empty text and so no number.
    text.remove(QLatin1Char(','));
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The C locale takes the point as decimal mark whatever the user's settings, matching the text
    // that readingText makes.
    const double number = QLocale::c().toDouble(text, &ok);
    if (!ok)
        return std::nullopt;
    return number;
}

// With now at 10 March 14:00, a latest reading of 8 March 09:00 gives 10 March 00:00, one of 10
// March 09:00 gives 11 March 09:00, and one of 12 March 09:00 gives 13 March 09:00.
QDateTime nextReadingDate(const std::vector<QDateTime> &dates, const QDateTime &now)
{
    const QDateTime today(now.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
    const auto latest = std::ranges::max_element(dates);
    // The test for an empty list has to come first, as max_element then answers end(), which must
    // not be dereferenced.
    if (latest == dates.end() || latest->toLocalTime() < today)
        return today;
    // The same local time of the next day, across a change of daylight saving too.
    return latest->toLocalTime().addDays(1);
}

std::vector<ReadingColumn> readingColumns(const ReadingsSet &set, const std::vector<CodeListItem> &units,
                                          std::int64_t logUnit)
{
    std::vector<ReadingColumn> columns;
    QString main = QStringLiteral("Reading");
    // Codes of 0 and below stand for no unit and are not looked up, so the caption stays plain
    // "Reading".
    if (const CodeListItem *unit = logUnit > 0 ? unitNamed(units, logUnit) : nullptr)
        main += QStringLiteral(" (%1)").arg(QString::fromStdString(unit->description()));
    columns.push_back({mainReading, main});
    // The trimmed text decides whether the column appears, but the caption takes the title as
    // stored. The blank is added before the unit is known, so "Hours" without a known unit gives
    // "Hours " and with "km" gives "Hours (km)".
    if (const QString other = readingSlotTitle(set, 0); !other.trimmed().isEmpty()) {
        QString caption = other + QLatin1Char(' ');
        if (const CodeListItem *unit = unitNamed(units, readingSlotUnit(set, 0)))
            caption += QStringLiteral("(%1)").arg(QString::fromStdString(unit->description()));
        columns.push_back({0, caption});
    }
    // Slots keep their numeric order and gaps are skipped: with titles in 2 and 5, the columns
    // carry slots 2 and 5, so a column's position does not tell its slot.
    for (int slot = 1; slot < readingSlotCount; ++slot) {
        if (!readingSlotHasTitle(set, slot))
            continue;
        QString caption = readingSlotTitle(set, slot);
        if (const CodeListItem *unit = unitNamed(units, readingSlotUnit(set, slot)))
            caption += QStringLiteral(" (%1)").arg(QString::fromStdString(unit->description()));
        columns.push_back({slot, caption});
    }
    return columns;
}

// Kept here because the header only forward-declares the message type that the repeated field
// holds.
struct LogbookReadings::Private {
    google::protobuf::RepeatedPtrField<LogBookReadings> readings;
    bool unitsArrived = false;
};

LogbookReadings::LogbookReadings(Field field, QObject *parent)
    : QObject(parent), m_field(std::move(field)), d(std::make_unique<Private>())
{
    // Calls the field's `current` function, so that has to work before this object is fully
    // constructed. It fills d->readings, so d has to exist first.
    takeFromField();
}

// Defined here, where Private is complete, as unique_ptr needs the full type to delete it.
LogbookReadings::~LogbookReadings() = default;

ReadingsSetPtr LogbookReadings::currentSet() const
{
    // One shared empty set stands in for null, so callers can dereference the result without a
    // test. Holding the returned pointer also keeps a set alive while the field takes a new one.
    static const ReadingsSetPtr empty = std::make_shared<const ReadingsSet>();
    ReadingsSetPtr current = m_field.current ? m_field.current() : nullptr;
    return current ? current : empty;
}

bool LogbookReadings::readOnly() const { return m_field.readOnly && m_field.readOnly(); }

bool LogbookReadings::unitsLoaded() const { return d->unitsArrived; }

int LogbookReadings::readingCount() const { return d->readings.size(); }

// The row has to lie within 0 and readingCount() - 1. The reference is into the working list, so
// it should not be kept across an edit or fieldChanged.
const LogBookReadings &LogbookReadings::reading(int row) const { return d->readings.Get(row); }

std::vector<ReadingColumn> LogbookReadings::columns() const
{
    return readingColumns(*currentSet(), m_units, m_field.logUnit ? m_field.logUnit() : 0);
}

std::optional<ObjectHeader> LogbookReadings::nextActionOf(int assetRow) const
{
    const ReadingsSetPtr set = currentSet();
    if (assetRow < 0 || assetRow >= set->assetsbylogbook_size())
        return std::nullopt;
    // Unset messages along this chain read as their defaults, so an asset row without a next
    // action ends at id 0.
    const int id = set->assetsbylogbook(assetRow).nextlogstdaction().objectkey().int32value();
    if (id == 0)
        return std::nullopt;
    const auto found =
        std::ranges::find_if(m_stdActions, [id](const ObjectHeader &action) { return action.objectkey().int32value() == id; });
    return found == m_stdActions.end() ? std::nullopt : std::optional<ObjectHeader>(*found);
}

std::optional<CodeListItem> LogbookReadings::unitOf(int slot) const
{
    // Looks at the working row, not the field's set, so a unit just picked is seen at once.
    if (!validSlot(slot) || m_others[std::size_t(slot)].unit == 0)
        return std::nullopt;
    const CodeListItem *unit = unitNamed(m_units, m_others[std::size_t(slot)].unit);
    return unit ? std::optional<CodeListItem>(*unit) : std::nullopt;
}

QCoro::Task<void> LogbookReadings::load(UnitListsLoader units, StdActionsLoader stdActions)
{
    // QCoro tasks start running when they are called, so both requests are under way before the
    // first is awaited.
    QCoro::Task<void> first = loadUnits(std::move(units));
    QCoro::Task<void> second = loadStdActions(std::move(stdActions));
    co_await first;
    co_await second;
}

QCoro::Task<void> LogbookReadings::loadUnits(UnitListsLoader units)
{
    if (!units)
        co_return;
    // The object may be destroyed while the coroutine is suspended, so `self` is tested before any
    // member is touched. The loader is taken by value and therefore lives as long as this
    // coroutine.
    QPointer<LogbookReadings> self(this);
    std::optional<std::vector<miravolt_api::CodeList>> lists = co_await units();
    // After a failure the earlier lists stay and no signal goes out.
    if (!self || !lists)
        co_return;
    m_lists = std::move(*lists);
    // Empty lists show nothing.
    d->unitsArrived = !m_lists.empty();
    m_units.clear();
    if (!m_lists.empty())
        m_units.assign(m_lists.front().items().begin(), m_lists.front().items().end());
    Q_EMIT listsLoaded();
}

QCoro::Task<void> LogbookReadings::loadStdActions(StdActionsLoader stdActions)
{
    if (!stdActions)
        co_return;
    QPointer<LogbookReadings> self(this);
    const int id = m_field.logBookId;
    std::optional<std::vector<ObjectHeader>> actions = co_await stdActions(id);
    if (!self || !actions)
        co_return;
    // The same signal serves both loads and they may finish in either order, so a listener has to
    // ask unitsLoaded() for the state of the units.
    m_stdActions = std::move(*actions);
    Q_EMIT listsLoaded();
}

void LogbookReadings::takeFromField()
{
    const ReadingsSetPtr set = currentSet();
    // A copy, so edits of the working list do not touch the shared set that the field holds. Each
    // entry of m_others sits at the index of its slot, which the title and unit edits rely on.
    d->readings = set->logbookreadings();
    for (int slot = 0; slot < readingSlotCount; ++slot)
        m_others[std::size_t(slot)] = {readingSlotTitle(*set, slot), readingSlotUnit(*set, slot), slot};
}

void LogbookReadings::fieldChanged()
{
    // Without a pendingChanges function the count is 0 and the field is taken again on every
    // change. With changes pending, rows and half-typed titles are left alone, and setChanged
    // still lets captions and asset rows follow.
    const std::size_t pending = m_field.pendingChanges ? m_field.pendingChanges() : 0;
    if (pending == 0) {
        takeFromField();
        Q_EMIT readingsReset();
        Q_EMIT otherReadingsReset();
    }
    Q_EMIT setChanged();
}

// Starts from an empty set and carries over titles, units, readings and asset rows. A field added
// to the message would need a copy step of its own here.
void LogbookReadings::write(std::optional<std::vector<AssetsByLogBook>> updatedAssets)
{
    const ReadingsSetPtr current = currentSet();
    auto next = std::make_shared<ReadingsSet>();
    for (int slot = 0; slot < readingSlotCount; ++slot) {
        const auto *reflection = current->GetReflection();
        const auto *title = slotFields().title[std::size_t(slot)];
        // Copied only when present, so that an unset field does not become a set one in the new
        // message.
        if (reflection->HasField(*current, title))
            reflection->SetString(next.get(), title, reflection->GetString(*current, title));
        const auto *unit = slotFields().unit[std::size_t(slot)];
        if (reflection->HasField(*current, unit))
            reflection->MutableMessage(next.get(), unit)->CopyFrom(reflection->GetMessage(*current, unit));
    }
    *next->mutable_logbookreadings() = d->readings;
    if (updatedAssets)
        next->mutable_assetsbylogbook()->Assign(updatedAssets->begin(), updatedAssets->end());
    else
        *next->mutable_assetsbylogbook() = current->assetsbylogbook();
    if (m_field.write)
        m_field.write(std::move(next));
}

bool LogbookReadings::commitReading(int row, int slot, const QString &typed)
{
    // Every check comes before the list is touched, so a refused edit leaves the working list and
    // the field as they were.
    if (readOnly() || row < 0 || row >= d->readings.size() || !valueField(slot))
        return false;
    const std::optional<double> number = readingNumber(typed);
    if (!number)
        return false;
    // The working list is the editor's own copy: the value as loaded stays in the record.
    setReadingValue(*d->readings.Mutable(row), slot, *number);
    write();
    return true;
}

bool LogbookReadings::setReadingDate(int row, const QDateTime &date)
{
    if (readOnly() || row < 0 || row >= d->readings.size() || !date.isValid())
        return false;
    *d->readings.Mutable(row)->mutable_logdate() = meta::dateTimeToTimestamp(date);
    write();
    return true;
}

bool LogbookReadings::deleteReading(int row)
{
    if (readOnly() || row < 0 || row >= d->readings.size())
        return false;
    // Later rows move up: after row 1 of three is deleted, the old row 2 is row 1. Row numbers
    // held by cells are then out of date, which is why readingsReset goes out.
    d->readings.DeleteSubrange(row, 1);
    Q_EMIT readingsReset();
    write();
    return true;
}

bool LogbookReadings::addReading()
{
    if (readOnly())
        return false;
    // Rows without a date are left out, so they have no say in the date of the new row.
    std::vector<QDateTime> dates;
    dates.reserve(std::size_t(d->readings.size()));
    for (const LogBookReadings &row : d->readings)
        if (row.has_logdate())
            dates.push_back(dateOf(row.logdate()));
    LogBookReadings *added = d->readings.Add();
    *added->mutable_logdate() = meta::dateTimeToTimestamp(nextReadingDate(dates, meta::clock().now()));
    added->mutable_logbookid()->set_value(m_field.logBookId);
    // Sent once the row has its date and logbook id, as a listener may read the row straight away.
    Q_EMIT readingAdded(d->readings.size() - 1);
    write();
    return true;
}

bool LogbookReadings::editAsset(int assetRow, const std::function<void(AssetsByLogBook &)> &change)
{
    const ReadingsSetPtr current = currentSet();
    if (readOnly() || assetRow < 0 || assetRow >= current->assetsbylogbook_size())
        return false;
    // The asset rows have no working list: they are copied from the field's set, one is changed,
    // and write puts them beside the working readings.
    std::vector<AssetsByLogBook> assets(current->assetsbylogbook().begin(), current->assetsbylogbook().end());
    change(assets[std::size_t(assetRow)]);
    write(std::move(assets));
    return true;
}

bool LogbookReadings::setNextAction(int assetRow, const std::optional<ObjectHeader> &action)
{
    // A cleared choice writes nothing; a next action can be replaced here but not removed.
    if (!action)
        return false;
    // Capturing by reference is enough, as editAsset runs the change before it returns.
    return editAsset(assetRow, [&](AssetsByLogBook &asset) { *asset.mutable_nextlogstdaction() = *action; });
}

bool LogbookReadings::setDueDate(int assetRow, const QDateTime &date)
{
    if (!date.isValid())
        return false;
    return editAsset(assetRow, [&](AssetsByLogBook &asset) { *asset.mutable_nextlogdue() = meta::dateTimeToTimestamp(date); });
}

bool LogbookReadings::commitDueReading(int assetRow, const QString &typed)
{
    const std::optional<double> number = readingNumber(typed);
    if (!number)
        return false;
    return editAsset(assetRow, [&](AssetsByLogBook &asset) { asset.mutable_nextlogmeter()->set_value(*number); });
}

void LogbookReadings::editTitle(int slot, const QString &typed)
{
    // Kept in the row only. The field is not written for each keystroke but when commitTitle runs.
    if (validSlot(slot) && !readOnly())
        m_others[std::size_t(slot)].title = typed;
}

bool LogbookReadings::commitTitle(int slot)
{
    if (!validSlot(slot) || readOnly())
        return false;
    OtherReadingsObject &row = m_others[std::size_t(slot)];
    row.title = row.title.trimmed();
    // Copies the field's set with its readings and assets; the working list is not consulted. Both
    // titles are compared trimmed, so typing " Hours " over "Hours" writes nothing.
    auto copy = std::make_shared<ReadingsSet>(*currentSet());
    if (readingSlotTitle(*copy, slot).trimmed() == row.title)
        return false;
    setReadingSlotTitle(*copy, slot, row.title);
    if (m_field.write)
        m_field.write(std::move(copy));
    return true;
}

bool LogbookReadings::pickUnit(int slot, int unit)
{
    if (!validSlot(slot) || readOnly())
        return false;
    auto copy = std::make_shared<ReadingsSet>(*currentSet());
    setReadingSlotUnit(*copy, slot, unit);
    // Set before the write, so whatever reacts to the write already finds the new unit in unitOf.
    // Unlike a title, picking the same unit again is written again.
    m_others[std::size_t(slot)].unit = unit;
    if (m_field.write)
        m_field.write(std::move(copy));
    return true;
}

} // namespace custom_fields

#include "moc_logbook_readings.cpp"
