/*
 * Wraps the record task panel of a multiple selection together with the selection source it reads,
 * and hands both out as one plain QWidget.
 */
#include "lists/selection_task_panel.h"

#include "form/record_tasks_for_multiple_selection.h"
#include "lists/multiple_selection_controller.h"
#include "lists/multiple_selection_source.h"
#include "meta/runtime/provider.h"

#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace lists {

namespace {

// Holds the panel and the source it reads; the panel (and its record controller) goes before
// the source.
class SelectionTaskPanel final : public QWidget {
public:
    SelectionTaskPanel(QWidget *parent, int filterId)
        : QWidget(parent),
          m_source(std::make_unique<MultipleSelectionSource>(
              parent ? meta::find<MultipleSelectionController>(parent) : nullptr))
    {
        setObjectName(QStringLiteral("selectionTaskPanel"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Provided before the panel is made, so that a lookup during its construction already
        // finds this source.
        meta::provide<record::SelectionSource>(this, m_source.get());
        m_panel = new form::RecordTasksForMultipleSelection(this, filterId);
        layout->addWidget(m_panel);
    }
    // Members are destroyed before QWidget deletes its children, so without this delete the source
    // would go while the panel still exists. If the panel has gone already, the QPointer is null
    // and nothing happens.
    ~SelectionTaskPanel() override { delete m_panel; }

private:
    std::unique_ptr<MultipleSelectionSource> m_source;
    QPointer<form::RecordTasksForMultipleSelection> m_panel;
};

} // namespace

QWidget *selectionTaskPanel(QWidget *parent, int filterId)
{
    return new SelectionTaskPanel(parent, filterId);
}

} // namespace lists
