/*
 * Shows the list of a context query with two buttons under it that act on a multiple selection.
 * The selection controller is the shared state: its changed signal rebuilds the buttons, which get
 * their callbacks only while something is selected. Relating folds the selected keys into one key
 * and passes it to the caller's action together with its text form.
 */
#include "lists/related_object_record_list_view.h"

#include "lists/filtered_list_controller.h"
#include "lists/multiple_selection_controller.h"
#include "lists/object_list_view.h"
#include "lists/selector_rules.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "widgets/buttons/text_button.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lists {

RelatedObjectRecordListView::RelatedObjectRecordListView(query::ContextQuery query, RelateAction onSelected,
                                                         MultipleSelectionController *selection, QWidget *parent)
    : QWidget(parent), m_onSelected(std::move(onSelected)),
      m_selection(selection ? selection : meta::find<MultipleSelectionController>(parent)),
      m_filter(std::make_unique<FilteredListController>())
{
    setObjectName(QStringLiteral("RelatedObjectRecordListView"));
    ObjectListViewOptions options;
    options.filteredListController = m_filter.get();
    options.refreshEnabled = true;
    options.filterMode = false;
    options.showMapButton = false;
    options.canOpenRecordObject = false;
    options.multipleSelection = m_selection;
    // Read before the query is moved into the list below; a query without a context gives an empty
    // title.
    const std::string title = query.context().value_or(std::string());
    m_list = new ObjectListView(std::move(query), title, options, this);
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("relateButtons"));
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(8, 8, 8, 8);
    bar->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_bar);
    if (m_selection)
        connect(m_selection, &MultipleSelectionController::changed, this, &RelatedObjectRecordListView::rebuildButtons);
    rebuildButtons();
}

// Defined here because the header only forward-declares FilteredListController, and unique_ptr
// needs the complete type to delete it.
RelatedObjectRecordListView::~RelatedObjectRecordListView() = default;

void RelatedObjectRecordListView::rebuildButtons()
{
    // The callbacks are given at construction, so a change of state means new buttons. Deleting
    // the old ones also takes them out of the layout. Pointers from clearButton() and
    // relateButton() hold only until the next rebuild.
    delete m_clear;
    delete m_relate;
    const bool any = m_selection && !m_selection->selectedObjectKeys().empty();
    m_clear = new widgets::TextButton(widgets::ButtonType::secondary, QStringLiteral("Clear"),
                                      any ? widgets::Callback([this] { clear(); }) : widgets::Callback(), m_bar);
    m_relate = new widgets::TextButton(widgets::ButtonType::primary, QStringLiteral("Relate"),
                                       any ? widgets::Callback([this] { relate(); }) : widgets::Callback(), m_bar);
    m_bar->layout()->addWidget(m_clear);
    m_bar->layout()->addWidget(m_relate);
}

void RelatedObjectRecordListView::clear()
{
    if (m_selection)
        m_selection->clearListOnDispose();
}

void RelatedObjectRecordListView::relate()
{
    if (!m_selection)
        return;
    // Selected ids 12 and 40 become one key with the string value "[12, 40]"; an empty selection
    // gives no key.
    const std::optional<miravolt_api::ObjectKey> key = combinedObjectKey(m_selection->selectedObjectKeys());
    if (!key || !m_onSelected)
        return;
    m_onSelected(*key, meta::objectKeyString(*key));
}

} // namespace lists

#include "moc_related_object_record_list_view.cpp"
