/*
 * Lets the user attach actions to a master action and remove them again, with the lists and panes
 * driven by a ManageSubActionModel. Signals from the model reload the lists, place the panes again
 * or refill the filter chooser. All object lists share one selection controller; change() hands
 * its keys to the model and clears it after a successful change. The launcher installed at the end
 * shows the dialog either as a page route or as a dialog on the navigator, and finishes when that
 * closes.
 */
#include "actions/manage_sub_action_dialog.h"

#include "commands/command_dependencies.h"
#include "lists/multiple_selection_controller.h"
#include "lists/object_list_view.h"
#include "lists/refreshable_object_list.h"
#include "query/context_query.h"
#include "shell/models/routes.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/navigator.h"
#include "widgets/theme/theme_roles.h"

#include "meta/runtime/provider.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace actions {

namespace {

// Adding the button to the row reparents it to the bar, whatever parent it was created with.
QWidget *bar(const QString &title, QWidget *button, QWidget *parent)
{
    auto *out = new QWidget(parent);
    out->setFixedHeight(56);
    auto *row = new QHBoxLayout(out);
    row->addWidget(new QLabel(title, out));
    row->addStretch();
    row->addWidget(button);
    return out;
}

lists::ObjectListViewOptions listOptions(lists::MultipleSelectionController *selection, bool filterMode)
{
    lists::ObjectListViewOptions options;
    options.refreshEnabled = true;
    options.showMapButton = false;
    options.filterMode = filterMode;
    options.multipleSelection = selection;
    return options;
}

} // namespace

// The 12-high bar between the panes: a vertical drag adds to the requested height.
class ManageSubActionDialog::Divider final : public QWidget {
public:
    Divider(commands::ManageSubActionModel *model, QWidget *parent) : QWidget(parent), m_model(model)
    {
        setObjectName(QStringLiteral("divider"));
        setFixedHeight(int(commands::sub_actions::dividerHeight));
        setCursor(Qt::SplitVCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { m_lastY = event->globalPosition().y(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Global coordinates are needed because the divider moves under the pointer while it is
        // dragged; a local position would shift along with it.
        const double y = event->globalPosition().y();
        // Each move passes on only the step since the last event: a press at 300 followed by moves
        // to 310 and 305 sends 10, then -5. Without mouse tracking, moves arrive only while a
        // button is down, so the press has already set m_lastY.
        m_model->dragDivider(y - m_lastY);
        m_lastY = y;
    }

private:
    commands::ManageSubActionModel *m_model;
    double m_lastY = 0;
};

// The request is not moved into the model, because the queries below still need its master action
// id and asset key.
ManageSubActionDialog::ManageSubActionDialog(commands::ManageSubActionDialogRequest request, QWidget *parent)
    : QWidget(parent), m_model(std::make_unique<commands::ManageSubActionModel>(request)),
      m_selection(new lists::MultipleSelectionController(this))
{
    namespace sub = commands::sub_actions;
    setObjectName(QStringLiteral("manageSubActionDialog"));
    // The dialog covers the page below it: it paints its own background.
    widgets::markRole(this, widgets::ThemeRole::Dialog);
    meta::provide<lists::MultipleSelectionController>(this, m_selection);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto *title = new QWidget(this);
    widgets::markRole(title, widgets::ThemeRole::AppBar);
    auto *titleRow = new QHBoxLayout(title);
    auto *titleText = new QLabel(QString::fromUtf8(commands::ManageSubActionDialogRequest::title), title);
    widgets::markRole(titleText, widgets::ThemeRole::AppBarTitle);
    titleRow->addWidget(titleText);
    titleRow->addStretch();
    auto *close = new QToolButton(title);
    close->setObjectName(QStringLiteral("close"));
    close->setText(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    titleRow->addWidget(close);
    connect(close, &QToolButton::clicked, this, [this] { widgets::handleCloseNavigation(this); });
    column->addWidget(title);

    // The body has no layout of its own: layoutPanes sets the geometry of the two panes and the
    // divider directly.
    m_body = new QWidget(this);
    column->addWidget(m_body, 1);

    m_upper = new QWidget(m_body);
    auto *upperColumn = new QVBoxLayout(m_upper);
    upperColumn->setContentsMargins(0, 0, 0, 0);
    m_remove = new QPushButton(QStringLiteral("Remove"), m_upper);
    upperColumn->addWidget(bar(QStringLiteral("Current Actions"), m_remove, m_upper));
    m_current = new lists::ObjectListView(sub::currentActionsQuery(request.masterActionId), "Current Actions",
                                          listOptions(m_selection, false), m_upper);
    upperColumn->addWidget(m_current, 1);

    m_divider = new Divider(m_model.get(), m_body);

    m_lower = new QWidget(m_body);
    auto *lowerColumn = new QVBoxLayout(m_lower);
    lowerColumn->setContentsMargins(0, 0, 0, 0);
    m_add = new QPushButton(QStringLiteral("Add"), m_lower);
    lowerColumn->addWidget(bar(QStringLiteral("Action Selection List"), m_add, m_lower));
    m_tabs = new QTabWidget(m_lower);
    lowerColumn->addWidget(m_tabs, 1);
    const std::vector<sub::SelectionTab> &tabs = sub::selectionTabs();
    // The tab pages are created without a parent; the tab widget takes them over in addTab.
    m_related = new lists::ObjectListView(sub::actionsRelatedToAssetQuery(request.assetKey), "Available Actions",
                                          listOptions(m_selection, false));
    m_children = new lists::ObjectListView(sub::actionsRelatedToAssetAndChildrenQuery(request.assetKey),
                                           "Available Actions", listOptions(m_selection, false));
    m_filterTab = new QWidget;
    auto *filterColumn = new QVBoxLayout(m_filterTab);
    auto *chooserRow = new QWidget(m_filterTab);
    chooserRow->setFixedHeight(60);
    auto *chooserLayout = new QHBoxLayout(chooserRow);
    chooserLayout->addWidget(new QLabel(QStringLiteral("Filter"), chooserRow));
    m_filterChooser = new QComboBox(chooserRow);
    m_filterChooser->setPlaceholderText(QString::fromUtf8(sub::filterHint));
    chooserLayout->addWidget(m_filterChooser, 1);
    m_filterText = new QLabel(m_filterTab);
    m_filterListText = new QLabel(QString::fromUtf8(sub::chooseFilterText), m_filterTab);
    filterColumn->addWidget(chooserRow);
    filterColumn->addWidget(m_filterText);
    filterColumn->addWidget(m_filterListText, 1);
    // Pages and tab descriptions are paired by position, so selectionTabs() must hold at least
    // three entries in this order: related, children, filter.
    int index = 0;
    for (QWidget *page : {static_cast<QWidget *>(m_related), static_cast<QWidget *>(m_children), m_filterTab}) {
        m_tabs->addTab(page, QString::fromUtf8(tabs[std::size_t(index)].title));
        m_tabs->setTabToolTip(index, QString::fromUtf8(tabs[std::size_t(index)].title));
        page->setObjectName(QString::fromUtf8(tabs[std::size_t(index)].key));
        ++index;
    }

    // QCoro starts a task at once and lets it run to its end after the Task object is gone, so
    // dropping the local does not cancel the change.
    connect(m_add, &QPushButton::clicked, this, [this] { QCoro::Task<void> running = change(true); });
    connect(m_remove, &QPushButton::clicked, this, [this] { QCoro::Task<void> running = change(false); });
    connect(m_model.get(), &commands::ManageSubActionModel::refreshCounterChanged, this, [this] { reloadLists(); });
    connect(m_model.get(), &commands::ManageSubActionModel::requestedUpperHeightChanged, this, [this] { layoutPanes(); });
    connect(m_model.get(), &commands::ManageSubActionModel::filtersChanged, this, [this] { showFilters(); });
    // activated is sent only for a choice made by the user, so the clear() and setCurrentIndex()
    // in showFilters do not choose a filter.
    connect(m_filterChooser, &QComboBox::activated, this, [this](int chosen) {
        const auto &filters = m_model->filters();
        // The index is checked against the model's present filters; when it does not fit, the
        // earlier choice stays and is shown again.
        if (filters && chosen >= 0 && std::size_t(chosen) < filters->size())
            m_model->chooseFilter((*filters)[std::size_t(chosen)]);
        showChosenFilter();
    });
    // Shows the state before loading. The signals are connected by now, so a change reported while
    // loadFilters is still starting is not missed.
    showFilters();
    QCoro::Task<void> loading = m_model->loadFilters();
}

ManageSubActionDialog::~ManageSubActionDialog() = default;

void ManageSubActionDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanes();
}

void ManageSubActionDialog::layoutPanes()
{
    const int width = m_body->width();
    const int available = m_body->height();
    // If the model gives 300 of 600 available and the divider is 12 high, the divider sits at 300
    // and the lower pane gets 288 from 312 down. When the space is too small, the lower height
    // stops at 0 instead of going negative.
    const int upper = int(m_model->upperPaneHeight(available));
    const int divider = int(commands::sub_actions::dividerHeight);
    m_upper->setGeometry(0, 0, width, upper);
    m_divider->setGeometry(0, upper, width, divider);
    m_lower->setGeometry(0, upper + divider, width, std::max(0, available - upper - divider));
}

void ManageSubActionDialog::reloadLists()
{
    // m_filtered is null until a filter has been chosen, so lists that do not exist are skipped.
    for (lists::ObjectListView *list : {m_current, m_related, m_children, m_filtered})
        if (list && list->refreshableList()) {
            QCoro::Task<void> refreshing = list->refreshableList()->refresh();
        }
}

void ManageSubActionDialog::showFilters()
{
    m_filterChooser->clear();
    const std::string text = m_model->filterChooserText();
    m_filterText->setText(QString::fromStdString(text));
    m_filterText->setVisible(!text.empty());
    // The chooser's parent is the whole row, so its label is hidden together with it. Either the
    // row or the text is visible, never both.
    m_filterChooser->parentWidget()->setVisible(text.empty());
    // Items are added in the model's order, because the activated handler uses the item index to
    // look up the filter.
    if (const auto &filters = m_model->filters())
        for (const miravolt_api::Filter &filter : *filters)
            m_filterChooser->addItem(QString::fromStdString(filter.filtername()));
    // With no current item the chooser shows its placeholder instead of a filter nobody picked.
    m_filterChooser->setCurrentIndex(-1);
}

void ManageSubActionDialog::showChosenFilter()
{
    const std::optional<miravolt_api::Filter> &chosen = m_model->chosenFilter();
    // The list is replaced, not updated, as its query and title are given at construction. The
    // pointer is reset because the early return below would otherwise leave reloadLists with a
    // deleted list.
    delete m_filtered;
    m_filtered = nullptr;
    m_filterListText->setVisible(!chosen);
    if (!chosen)
        return;
    m_filtered = new lists::ObjectListView(commands::sub_actions::filterActionsQuery(*chosen),
                                           commands::sub_actions::filterActionsTitle(*chosen),
                                           listOptions(m_selection, false), m_filterTab);
    m_filterTab->layout()->addWidget(m_filtered);
}

QCoro::Task<void> ManageSubActionDialog::change(bool add)
{
    // The dialog can be closed while the change is running, so it is reached through a guarded
    // pointer afterwards.
    const QPointer<ManageSubActionDialog> self(this);
    // The keys are copied before the wait, so ticks changed in the meantime do not alter this
    // change.
    const std::vector<miravolt_api::ObjectKey> selected = m_selection->selectedObjectKeys();
    QCoro::Task<bool> changing = add ? m_model->addSubActions(selected) : m_model->removeSubActions(selected);
    const bool changed = co_await std::move(changing);
    // After a change that did not succeed the ticks are kept.
    if (changed && self)
        self->m_selection->clearListOnDispose();
}

void installManageSubActionDialog()
{
    // Starts from the installed dependencies and replaces one member, so the others stay as they
    // were.
    commands::CommandDependencies dependencies = commands::CommandDependencies::current();
    dependencies.manageSubActionDialog = [](QObject *context,
                                            commands::ManageSubActionDialogRequest request) -> QCoro::Task<void> {
        QWidget *widget = nullptr;
        // Stops at the nearest widget, which may be the context itself. Without one the coroutine
        // ends and nothing is opened.
        for (QObject *at = context; at && !widget; at = at->parent())
            widget = qobject_cast<QWidget *>(at);
        if (!widget)
            co_return;
        if (!request.asDialog) {
            // The page is built by a factory that holds its own copy of the request, so it does
            // not depend on this coroutine's parameter.
            QCoro::Task<void> shown = shell::Routes::show(
                widget, QString::fromUtf8(commands::ManageSubActionDialogRequest::routeName),
                [request](QWidget *parent) -> QWidget * { return new ManageSubActionDialog(request, parent); });
            co_await std::move(shown);
            co_return;
        }
        widgets::Navigator *navigator = widgets::Navigator::of(widget);
        auto *dialog = new ManageSubActionDialog(request, navigator);
        // A minimum size equal to the window's makes the dialog at least as large as the window it
        // opens over.
        dialog->setMinimumSize(widget->window()->size());
        meta::Completion<> closed = navigator->push(dialog, {.dialog = true, .barrierDismissible = false});
        co_await closed;
    };
    commands::CommandDependencies::install(std::move(dependencies));
}

} // namespace actions

#include "moc_manage_sub_action_dialog.cpp"
