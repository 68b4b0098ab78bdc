#pragma once

// The summary of an asset's current inspection (its "Inspection" field, an InspectionRecord),
// without a display: when it shows, and its lines. The summary writes nothing into the record.

#include "record/code_field_service.h"

#include "miravolt_software/api_v4/inspection.pb.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace meta {
class FieldState;
class Record;
} // namespace meta

namespace custom_fields {

// The asset record as the summary reads it.
struct CurrentInspectionView {
    // The "Inspection" field's value when it is an InspectionRecord.
    std::shared_ptr<const miravolt_api::InspectionRecord> inspectionRecord;
    // The record key's id; 0 for a new asset.
    std::int32_t assetId = 0;

    static CurrentInspectionView of(const meta::Record *record);
    bool hasInspector() const { return inspectionRecord && !inspectionRecord->inspector().empty(); }
    // A saved asset whose current inspection names an inspector.
    bool configured() const { return assetId >= 1 && hasInspector(); }
    // The inspection type's code; 0 without a record or a type.
    std::int32_t typeCode() const;
};

// Hidden from API 4.3.10 on (where the inspections tab shows the inspection) and below 4.0.2;
// in between shown only for a configured asset.
bool currentInspectionHidden(const meta::Record *record);

// "Fri, Mar 1 2024": the day in local time; empty without a date.
QString inspectionDateText(const miravolt_api::InspectionRecord *inspection);

class CurrentInspectionSummary final : public QObject {
    Q_OBJECT
public:
    static inline const QString loadingText = QStringLiteral("...");
    static inline const QString showNotesText = QStringLiteral("Tap to show inspection note");
    static inline const QString hideNotesTip = QStringLiteral("Tap to hide inspection notes");

    // Starts reading the type's list at once.
    CurrentInspectionSummary(meta::FieldState &fieldState, record::CodeFieldService codes, QObject *parent = nullptr);

    // The type line: "..." while its list is read, the item's description, or none when the
    // list has no item of the type. A type that changed since its list was read shows the old
    // description this once and reads the list again.
    std::optional<QString> typeText();
    QString dateText() const;
    QString inspector() const;
    // The organisation; none when empty.
    std::optional<QString> organisation() const;
    QString notes() const;
    bool notesShown() const { return m_showNotes; }
    void tapNotes();
    bool loaded() const { return m_loaded; }

Q_SIGNALS:
    void changed();

private:
    friend QCoro::Task<void> readInspectionTypes(QPointer<CurrentInspectionSummary> summary);
    CurrentInspectionView view() const;
    void startLoad();

    meta::FieldState &m_fieldState;
    record::CodeFieldService m_codes;
    record::CodeListPtr m_list;
    std::optional<miravolt_api::CodeListItem> m_typeItem;
    bool m_loaded = false;
    bool m_showNotes = false;
};

} // namespace custom_fields
