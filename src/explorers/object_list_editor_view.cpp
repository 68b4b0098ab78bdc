/*
 * Builds the two panes of an editor page and links them through shared observable objects rather
 * than direct calls. ObjectListEditorPage provides the provider, the refresh counter and the
 * selection first, then makes the hosted list and the view, because lookups go upward from the
 * parent. A record key set in the provider reaches the right pane through its changed signal,
 * which runs rebuildDetails. A drag travels the same way through the shared width, and a press of
 * Refresh through the counter.
 */
#include "explorers/object_list_editor_view.h"

#include "explorers/dynamic_explorer_action_bar.h"
#include "explorers/object_list_editor_view_provider.h"

#include "lists/multiple_selection_controller.h"
#include "meta/runtime/async.h"
#include "meta/runtime/provider.h"
#include "pages/object_page.h"
#include "shell/start_up.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/legacy_buttons.h"
#include "widgets/display/listener_widgets.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/drawer_width.h"
#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace explorers {

EditorLeftPane::EditorLeftPane(widgets::ObservableReal &width, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("editorLeftPane"));
    const QColor border = widgets::MiravoltTheme::of(parent ? parent : this).secondaryTabBorderColor();
    setStyleSheet(QStringLiteral("#editorLeftPane { border-bottom: 1px solid %1; }").arg(border.name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    row->addLayout(m_column, 1);
    // The drag callback holds a guarded pointer, so a drag does nothing once the width object is
    // gone.
    QPointer<widgets::ObservableReal> shared(&width);
    // A drag never resizes this pane directly. It adds dx to the shared value, and the changed
    // signal connected below then sets the width of every open pane that follows it.
    m_handle = new widgets::DraggableResizeWidget(
        [shared](int dx) {
            if (shared)
                shared->set(draggedEditorPaneWidth(shared->value(), dx));
        },
        this);
    m_handle->setObjectName(QStringLiteral("editorPaneHandle"));
    row->addWidget(m_handle);
    // The signal reports later changes only, so the starting width is applied here by hand.
    // Fractions are rounded to the nearest pixel: 404.6 becomes 405.
    setFixedWidth(int(std::lround(width.value())));
    connect(&width, &widgets::ObservableReal::changed, this,
            [this](double value) { setFixedWidth(int(std::lround(value))); });
}

QWidget *buildEditorActionBar(QWidget *context, RefreshCounter *refresh, const EditorActions &actions, QWidget *parent,
                              bool alwaysMenu)
{
    // Without a counter, or after it is gone, the button still shows but a press does nothing.
    QPointer<RefreshCounter> counter(refresh);
    auto *refreshButton = new widgets::TertiaryCommonButton(
        widgets::TertiaryCommonButton::Options{.toolTip = QStringLiteral("Refresh"),
                                               .icon = widgets::materialIcon(QStringLiteral("refresh")),
                                               .iconColor = Qt::black},
        [counter] {
            if (counter)
                counter->increment();
        });
    refreshButton->setObjectName(QStringLiteral("editorRefresh"));
    std::vector<QWidget *> secondary;
    // The override needs at least one action, so an empty list still ends as None. One action with
    // alwaysMenu gives Menu, without it Button.
    const NewItemControl control =
        alwaysMenu && !actions.empty() ? NewItemControl::Menu : newItemControlFor(actions);
    switch (control) {
    case NewItemControl::None: break;
    case NewItemControl::Button: {
        // The holder exists to give the button 5 pixels of space on its left and right. The Button
        // case implies exactly one action, so front() is valid.
        auto *holder = new QWidget;
        auto *margin = new QHBoxLayout(holder);
        margin->setContentsMargins(5, 0, 5, 0);
        auto *button = new widgets::BuildButton(actions.front().first, actions.front().second);
        button->setObjectName(QStringLiteral("editorNewItem_") + actions.front().first);
        margin->addWidget(button);
        secondary.push_back(holder);
        break;
    }
    case NewItemControl::Menu:
        secondary.push_back(buildNewItemMenuButton(actions, widgets::newBrandThemeActive().value()));
        break;
    }
    QWidget *bar = BuildActionBarWithSecondaryButtons(context, {refreshButton}, secondary, parent);
    bar->setObjectName(QStringLiteral("editorActionBar"));
    return bar;
}

ObjectListEditorView::ObjectListEditorView(QWidget *list, DetailsBuilder details, std::optional<EditorActions> actions,
                                           QWidget *parent)
    : QWidget(parent), m_provider(meta::find<ObjectListEditorViewProvider>(parent)), m_fixedDetails(std::move(details))
{
    setObjectName(QStringLiteral("ObjectListEditorView"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_pane = new EditorLeftPane(objectListEditorDrawerWidth(), this);
    list->setParent(m_pane);
    m_pane->column()->addWidget(list, 1);
    // None covers both absent and empty actions, so the optional can be dereferenced inside this
    // branch.
    if (newItemControlFor(actions) != NewItemControl::None) {
        m_bar = buildEditorActionBar(this, meta::find<RefreshCounter>(parent), *actions, m_pane);
        m_pane->column()->addWidget(m_bar);
    }
    row->addWidget(m_pane);
    m_right = new QVBoxLayout;
    m_right->setContentsMargins(0, 0, 0, 0);
    row->addLayout(m_right, 1);
    // Fixed details are built once and stay: the handler below skips rebuildDetails for them,
    // whatever the provider holds.
    if (m_fixedDetails) {
        m_details = m_fixedDetails(this);
        m_right->addWidget(m_details);
    } else {
        rebuildDetails();
    }
    if (m_provider) {
        connect(m_provider, &ObjectListEditorViewProvider::changed, this, [this] {
            if (!m_fixedDetails)
                rebuildDetails();
        });
        // After the first frame the editor starts from nothing selected.
        QPointer<ObjectListEditorViewProvider> provider = m_provider;
        // Both resets emit changed, so the handler above runs for each of them. The guarded
        // pointer covers a provider that goes away before the frame ends.
        meta::afterFrame(this, [provider] {
            if (!provider)
                return;
            provider->resetHierarchyRecordKey();
            provider->resetObjectListEditorType();
        });
    }
}

// Replaces the right pane's content by what the provider holds now, or by the prompt when there is
// no provider. A choice without a record key never takes the early return, so the prompt label is
// made again on each call.
void ObjectListEditorView::rebuildDetails()
{
    const EditorDetails chosen =
        chooseEditorDetails(false, m_provider ? m_provider->currentHierarchicalViewRecordKey() : miravolt_api::RecordKey());
    // The record shown already keeps its page (and its unsaved edits).
    if (m_details && chosen.recordKey && m_shownKey == chosen.recordKey)
        return;
    m_shownKey = chosen.recordKey;
    // Deleted at once rather than later, so the old page and the new one never share the layout.
    // The guarded pointer turns null by itself.
    if (m_details)
        delete m_details.data();
    if (chosen.kind == EditorDetails::Kind::SelectAnItem) {
        auto *label = new QLabel(QStringLiteral("Select an item"), this);
        label->setObjectName(QStringLiteral("selectAnItem"));
        QFont font = label->font();
        font.setPointSize(22);
        font.setBold(true);
        label->setFont(font);
        label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        label->setContentsMargins(16, 16, 16, 16);
        m_details = label;
        m_right->addWidget(m_details, 1, Qt::AlignTop | Qt::AlignLeft);
        return;
    } else {
        // Passing false above rules out the Fixed kind, so this branch is ObjectPage and the
        // record key is set.
        pages::ObjectPageArguments arguments{.recordKey = *chosen.recordKey};
        if (chosen.account) {
            arguments.reOpenPageOnUpdate = false;
            // The layout mode is read when the save happens, not when the page is built. The load
            // runs detached, so the save does not wait for it, and the callback needs nothing from
            // this view.
            arguments.onSubmit = [](pages::PageRecordController &) {
                shell::runDetached(hierarchyStore().loadHierarchyNode(
                    accountReloadParameters(widgets::workstationMode().value())));
            };
        } else {
            arguments.onSubmit = [](pages::PageRecordController &) {};
        }
        m_details = new pages::ObjectPage(std::move(arguments), this);
        m_details->setObjectName(QStringLiteral("editorObjectPage"));
    }
    m_right->addWidget(m_details);
}

ObjectListEditorPage::ObjectListEditorPage(ListBuilder list, ObjectListEditorView::DetailsBuilder details,
                                           std::optional<EditorActions> actions, QWidget *parent)
    : QWidget(parent), m_provider(new ObjectListEditorViewProvider(this)), m_refresh(new RefreshCounter(this)),
      m_selection(std::make_unique<lists::MultipleSelectionController>())
{
    setObjectName(QStringLiteral("ObjectListEditorPage"));
    // Has to come before the list and the view are made: the view's constructor looks up the
    // provider and the counter from its parent, and would otherwise get no updates and a dead
    // Refresh button.
    provideObjectListEditor(this, m_provider, m_refresh);
    meta::provide(this, m_selection.get());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The hosted list is made inside the scope, so that it finds what the page provides.
    QWidget *hosted = list(this);
    // The view moves the hosted list into its left pane, so from here on the list is destroyed
    // together with the view.
    m_view = new ObjectListEditorView(hosted, std::move(details), std::move(actions), this);
    column->addWidget(m_view);
}

// The body runs before the members are destroyed, so the hosted list is also gone before
// m_selection, which the page provided to it.
ObjectListEditorPage::~ObjectListEditorPage()
{
    // The panes go before the provider they follow.
    delete m_view;
}

} // namespace explorers

#include "moc_object_list_editor_view.cpp"
