// The summary of an asset's current inspection, for servers whose asset page has no
// inspections tab.
#include "custom_fields/current_inspection_field.h"

#include "custom_fields/current_inspection_summary.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

#include "meta/records/field_state.h"
#include "widgets/display/press_gesture.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/theme/miravolt_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace custom_fields {

using namespace miravolt_api;

// The address of this function is the key under which installCustomInputs() registers the builder
// of CurrentInspectorInput, so the configuration and its widget are joined by function, not by the
// id string. The field appears only while currentInspectionHidden() answers false for the record.
Configuration newAssetCurrentInspectionField()
{
    return {.id = "current_inspection",
        .hidden = &currentInspectionHidden,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Asset, "Inspection")}};
}

namespace {

// The format is fixed to plain text because QLabel otherwise guesses, and notes or names that look
// like markup would be rendered instead of shown as typed. The label belongs to the parent, so
// refresh() discards it together with its container.
QLabel *line(const QString &text, const QString &name, bool emphasised, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (emphasised) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

// The Material icon "calendar_today".
const widgets::Glyph calendarGlyph{widgets::IconFont::Material, 0xe935};

} // namespace

// The summary must exist before the listener and the first refresh(), which read through it. If
// the type list answers while the summary is still being constructed, its changed() comes before
// the connection here; the closing refresh() still draws that result.
CurrentInspectorInput::CurrentInspectorInput(meta::FieldState &fieldState, record::CodeFieldService codes,
                                             QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("CurrentInspectorInput"));
    m_layout->setContentsMargins(0, 4, 0, 4);
    m_summary = new CurrentInspectionSummary(fieldState, std::move(codes), this);
    connect(m_summary, &CurrentInspectionSummary::changed, this, &CurrentInspectorInput::refresh);
    // The summary writes nothing; it only follows the record to show it anew.
    m_listener = m_fieldState.addListener([this] { refresh(); });
    refresh();
}

CurrentInspectorInput::~CurrentInspectorInput()
{
    // The listener captures this widget, so it must go before the widget does. The field state is
    // held by reference and has to outlive the input.
    m_fieldState.removeListener(m_listener);
}

void CurrentInspectorInput::refresh()
{
    // A tap on the notes arrives here through tapNotes() and changed(), while the tapped label, a
    // child of the old lines, is still emitting. Deleting the lines directly would destroy the
    // sender in mid-signal, so they are hidden now and deleted later.
    if (m_lines) {
        m_lines->hide();
        m_lines->deleteLater();
    }
    // The old label goes with the old lines; clearing the pointer keeps notesLine() null when the
    // new record has no notes.
    m_notes = nullptr;
    m_lines = new QWidget(this);
    auto *column = new QVBoxLayout(m_lines);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const auto left = Qt::AlignLeft;

    // Asking for the type may queue another list read, whose changed() leads to a further
    // refresh().
    if (const std::optional<QString> type = m_summary->typeText())
        column->addWidget(line(*type, QStringLiteral("inspectionType"), true, m_lines), 0, left);

    auto *dateRow = new QHBoxLayout;
    dateRow->setSpacing(6);
    dateRow->addWidget(new widgets::GlyphIcon(calendarGlyph, 16, QColor(), m_lines));
    dateRow->addWidget(line(m_summary->dateText(), QStringLiteral("inspectionDate"), false, m_lines));
    dateRow->addStretch(1);
    column->addLayout(dateRow);

    column->addWidget(line(QStringLiteral("inspected by "), QStringLiteral("inspectedBy"), false, m_lines), 0, left);
    QLabel *inspector = line(m_summary->inspector(), QStringLiteral("inspector"), false, m_lines);
    inspector->setWordWrap(false);
    column->addWidget(inspector, 0, left);

    if (const std::optional<QString> organisation = m_summary->organisation()) {
        auto *fromRow = new QHBoxLayout;
        fromRow->setSpacing(0);
        fromRow->addWidget(line(QStringLiteral("from "), QStringLiteral("from"), false, m_lines));
        fromRow->addWidget(line(*organisation, QStringLiteral("inspectorOrganisation"), true, m_lines));
        fromRow->addStretch(1);
        column->addLayout(fromRow);
    }

    const QString notes = m_summary->notes();
    if (!notes.isEmpty()) {
        if (m_summary->notesShown()) {
            m_notes = line(notes, QStringLiteral("inspectionNotes"), false, m_lines);
            m_notes->setWordWrap(true);
            m_notes->setToolTip(CurrentInspectionSummary::hideNotesTip);
        } else {
            m_notes = line(CurrentInspectionSummary::showNotesText, QStringLiteral("inspectionNotes"), false, m_lines);
            QPalette palette = m_notes->palette();
            palette.setColor(QPalette::WindowText, widgets::MiravoltTheme::of(this).miravoltBlueColor());
            m_notes->setPalette(palette);
        }
        // Replaces the mouse selection that line() turned on, so that a press on the notes counts
        // as a tap and not as the start of a selection.
        m_notes->setTextInteractionFlags(Qt::NoTextInteraction);
        m_notes->setCursor(Qt::PointingHandCursor);
        auto *gesture = new widgets::PressGesture(m_notes);
        connect(gesture, &widgets::PressGesture::tapped, m_summary, &CurrentInspectionSummary::tapNotes);
        column->addWidget(m_notes, 0, left);
    }
    m_layout->addWidget(m_lines);
}

} // namespace custom_fields

#include "moc_current_inspection_field.cpp"
