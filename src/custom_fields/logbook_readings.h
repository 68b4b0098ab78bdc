#pragma once

// The rules of a logbook's readings editor, without a display: the reading slots of a
// readings set (the other reading and fifteen titled readings), the captions of the reading
// columns, the number text of a reading cell, the date of a new reading, and the working list
// the editor edits, writing a whole new readings set into its field after every edit.

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace miravolt_api {
class AssetsByLogBook;
class CodeList;
class CodeListItem;
class LogBookReadings;
class LogbookReadingsRecordSet;
class ObjectHeader;
} // namespace miravolt_api

namespace custom_fields {

using ReadingsSet = miravolt_api::LogbookReadingsRecordSet;
using ReadingsSetPtr = std::shared_ptr<const ReadingsSet>;

// The named reading slots: 0 is the other reading, 1 to 15 the titled readings Reading1 ..
// Reading15. The main reading of a row has no slot; cells address it as `mainReading`.
inline constexpr int readingSlotCount = 16;
inline constexpr int mainReading = -1;

// What is read of a slot.
enum class ReadingFieldType { title, unit, hasTitle };

// A slot's title ("" when unset), unit code (0 when unset) or whether its title is not empty;
// slots outside 0 to 15 read as absent.
QString readingSlotTitle(const ReadingsSet &set, int slot);
int readingSlotUnit(const ReadingsSet &set, int slot);
bool readingSlotHasTitle(const ReadingsSet &set, int slot);
// Slots outside 0 to 15 write nothing.
void setReadingSlotTitle(ReadingsSet &set, int slot, const QString &title);
void setReadingSlotUnit(ReadingsSet &set, int slot, int unit);

// A row's value of a slot or of the main reading; none when not set.
std::optional<double> readingValue(const miravolt_api::LogBookReadings &row, int slot);
void setReadingValue(miravolt_api::LogBookReadings &row, int slot, double value);

// The cell text of a reading: its shortest decimal text, whole numbers with ".0"; "0.0" when
// not set. Never an exponent, which the cell's number filter would not let the user edit.
QString readingText(std::optional<double> value);
// The number of a typed cell text (commas dropped); none for an empty text or one that does
// not read as a number.
std::optional<double> readingNumber(const QString &typed);

// The date of a new reading: the next calendar day at the latest reading's local time when
// that is not before today's local midnight, else today's local midnight.
QDateTime nextReadingDate(const std::vector<QDateTime> &dates, const QDateTime &now);

// One column of the Log Readings grid after the delete and "Date" columns.
struct ReadingColumn {
    int slot = mainReading;
    QString caption;
    friend bool operator==(const ReadingColumn &, const ReadingColumn &) = default;
};
// The main reading ("Reading" with the unit of the record's "LogUnit" in brackets when the
// unit list knows it), the other reading when it has a description, then each titled slot.
std::vector<ReadingColumn> readingColumns(const ReadingsSet &set, const std::vector<miravolt_api::CodeListItem> &units,
                                          std::int64_t logUnit);

// One row of the Other Readings tab.
struct OtherReadingsObject {
    QString title;
    int unit = 0;
    int slot = 0;
};

// The working state of one shown readings field.
class LogbookReadings final : public QObject {
    Q_OBJECT
public:
    // What the editor reads and writes of its record.
    struct Field {
        // The field's current readings set; null when it holds none.
        std::function<ReadingsSetPtr()> current;
        std::function<void(ReadingsSetPtr)> write;
        // The record's pending changes.
        std::function<std::size_t()> pendingChanges;
        std::function<bool()> readOnly;
        // The record's own "LogUnit" (0 when absent).
        std::function<std::int64_t()> logUnit;
        int logBookId = 0;
    };
    // None on failure.
    using UnitListsLoader = std::function<QCoro::Task<std::optional<std::vector<miravolt_api::CodeList>>>()>;
    using StdActionsLoader =
        std::function<QCoro::Task<std::optional<std::vector<miravolt_api::ObjectHeader>>>(int logBookId)>;

    explicit LogbookReadings(Field field, QObject *parent = nullptr);
    ~LogbookReadings() override;

    // Both loads at once; a result arriving after this object has gone is dropped.
    QCoro::Task<void> load(UnitListsLoader units, StdActionsLoader stdActions);

    // The field's current set, an empty one when it holds none.
    ReadingsSetPtr currentSet() const;
    bool readOnly() const;
    int logBookId() const { return m_field.logBookId; }

    // A unit code list has arrived: the editor shows.
    bool unitsLoaded() const;
    // The items of the first returned list.
    const std::vector<miravolt_api::CodeListItem> &units() const { return m_units; }
    const std::vector<miravolt_api::ObjectHeader> &stdActions() const { return m_stdActions; }
    // The working list of readings.
    int readingCount() const;
    const miravolt_api::LogBookReadings &reading(int row) const;
    const std::array<OtherReadingsObject, readingSlotCount> &otherReadings() const { return m_others; }
    std::vector<ReadingColumn> columns() const;
    // The drop-down entries shown as chosen: the related standard action whose id is the asset
    // row's next action (none for 0 or an id not among them), and the unit of a slot's row
    // (none for 0 or a code not in the unit list).
    std::optional<miravolt_api::ObjectHeader> nextActionOf(int assetRow) const;
    std::optional<miravolt_api::CodeListItem> unitOf(int slot) const;

    // The field changed: while the record has no pending changes the working list and the
    // Other Readings rows are taken from it again.
    void fieldChanged();

    // Edits; each answers whether it wrote the field (never while read-only).
    // A typed reading cell left: an empty or unreadable text writes nothing.
    bool commitReading(int row, int slot, const QString &typed);
    bool setReadingDate(int row, const QDateTime &date);
    bool deleteReading(int row);
    // A new row after the latest, dated by the clock in force.
    bool addReading();
    bool setNextAction(int assetRow, const std::optional<miravolt_api::ObjectHeader> &action);
    bool setDueDate(int assetRow, const QDateTime &date);
    bool commitDueReading(int assetRow, const QString &typed);
    // The title as typed (kept in the row), then written, trimmed, when its cell is left.
    void editTitle(int slot, const QString &typed);
    bool commitTitle(int slot);
    // Unit code 0 is "<Empty>".
    bool pickUnit(int slot, int unit);

Q_SIGNALS:
    // The unit lists or the standard actions arrived.
    void listsLoaded();
    // The working list was taken from the field again, or rows were added or deleted.
    void readingsReset();
    // A row was appended to the working list.
    void readingAdded(int row);
    // The field changed (titles, units and asset rows may differ).
    void setChanged();
    // The Other Readings rows were made anew.
    void otherReadingsReset();

private:
    QCoro::Task<void> loadUnits(UnitListsLoader units);
    QCoro::Task<void> loadStdActions(StdActionsLoader stdActions);
    void takeFromField();
    void write(std::optional<std::vector<miravolt_api::AssetsByLogBook>> updatedAssets = std::nullopt);
    bool editAsset(int assetRow, const std::function<void(miravolt_api::AssetsByLogBook &)> &change);

    struct Private;
    Field m_field;
    std::unique_ptr<Private> d;
    std::vector<miravolt_api::CodeList> m_lists;
    std::vector<miravolt_api::CodeListItem> m_units;
    std::vector<miravolt_api::ObjectHeader> m_stdActions;
    std::array<OtherReadingsObject, readingSlotCount> m_others;
};

} // namespace custom_fields
