#pragma once

// The read-only summary of an asset's current inspection: its type, date, inspector and
// organisation, and its notes, folded until tapped.

#include "record/code_field_service.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace meta {
class FieldState;
}

namespace custom_fields {

class CurrentInspectionSummary;

class CurrentInspectorInput final : public QWidget {
    Q_OBJECT
public:
    CurrentInspectorInput(meta::FieldState &fieldState, record::CodeFieldService codes, QWidget *parent = nullptr);
    ~CurrentInspectorInput() override;

    CurrentInspectionSummary &summary() const { return *m_summary; }
    // The line of notes (or its fold); null without notes.
    QLabel *notesLine() const { return m_notes; }

private:
    void refresh();

    meta::FieldState &m_fieldState;
    CurrentInspectionSummary *m_summary;
    int m_listener = -1;
    QVBoxLayout *m_layout;
    QWidget *m_lines = nullptr;
    QLabel *m_notes = nullptr;
};

} // namespace custom_fields
