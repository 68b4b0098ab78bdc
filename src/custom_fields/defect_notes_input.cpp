// The action notes followed by the notes of the action's defects.
#include "custom_fields/defect_notes_input.h"

#include "custom_fields/defect_notes_rules.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

#include "form/record_form.h"
#include "query/context_query.h"

#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace custom_fields {

using namespace miravolt_api;

// The field stays bound to the action's own "ActionNotes"; the defect notes shown below it are
// queried separately and are not part of this configuration.
Configuration newDefectNotesInput()
{
    return {.id = "asset_defect_notes",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Action, "ActionNotes")}};
}

namespace {

// The key is taken by value because the coroutine goes on after its caller has returned, when a
// reference could dangle. The view is held weakly, since the form may close before the answer
// comes.
QCoro::Task<void> readDefectNotes(QPointer<ActionAndDefectNotesView> view, ObjectKey action)
{
    std::optional<std::vector<DefectNotesEntry>> entries;
    try {
        const meta::Result<FindResult> answer = co_await defectNotesQuery(action).fetchView();
        // A failed read leaves the panel out, as an empty one does.
        if (answer.isSuccess() && answer.value())
            entries = defectNotesEntries(*answer.value());
    } catch (...) {
        // The constructor drops the task, so nobody would receive an exception from it. It is
        // logged here and the entries stay unset, just as after an unsuccessful result.
        logRuleFailure(std::current_exception());
    }
    if (!view)
        co_return;
    view->showEntries(entries);
    // Emitted after the panel is settled, and also when the read failed, so a listener learns of
    // the end either way.
    Q_EMIT view->read();
}

} // namespace

ActionAndDefectNotesView::ActionAndDefectNotesView(meta::FieldState &fieldState, const ObjectKey &key, bool loaded,
                                                   QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ActionAndDefectNotesView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_input = form::buildOrdinaryRecordInput(fieldState, this);
    layout->addWidget(m_input);
    setFocusProxy(m_input);
    // The read comes last because it may answer before the constructor returns, and showEntries()
    // needs the layout with the ordinary input already in it to place the panel underneath.
    if (defectNotesWanted(key, loaded))
        readDefectNotes(QPointer<ActionAndDefectNotesView>(this), key);
}

void ActionAndDefectNotesView::showEntries(const std::optional<std::vector<DefectNotesEntry>> &entries)
{
    // The old panel is removed before the new entries are looked at, so a call without entries
    // takes the panel away. The pointer is cleared at once because that path returns early. A list
    // that is present but empty would still give a panel with its title.
    delete m_panel;
    m_panel = nullptr;
    if (!entries)
        return;
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("DefectNotesPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(panel);
    auto *title = new QLabel(QStringLiteral("Defect Notes"), panel);
    title->setObjectName(QStringLiteral("DefectNotesTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    for (const DefectNotesEntry &entry : *entries) {
        auto *divider = new QFrame(panel);
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
        auto *item = new QWidget(panel);
        item->setObjectName(QStringLiteral("DefectNotesEntry"));
        item->setToolTip(entry.tooltip());
        auto *lines = new QVBoxLayout(item);
        lines->setContentsMargins(8, 2, 8, 2);
        lines->setSpacing(0);
        auto *notes = new QLabel(entry.notes, item);
        notes->setObjectName(QStringLiteral("DefectNotesEntryTitle"));
        notes->setWordWrap(true);
        auto *description = new QLabel(entry.description, item);
        description->setObjectName(QStringLiteral("DefectNotesEntrySubtitle"));
        description->setWordWrap(true);
        QPalette dimmed = description->palette();
        // The dimmed colour is taken from the label's own palette, so it follows the theme in use.
        dimmed.setColor(QPalette::WindowText, dimmed.color(QPalette::PlaceholderText));
        description->setPalette(dimmed);
        lines->addWidget(notes);
        lines->addWidget(description);
        column->addWidget(item);
    }
    layout()->addWidget(panel);
    // A child created after its parent became visible stays hidden until it is shown, and the
    // entries usually arrive that late.
    panel->show();
    m_panel = panel;
    updateGeometry();
}

} // namespace custom_fields

#include "moc_defect_notes_input.cpp"
