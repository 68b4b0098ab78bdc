/*
 * Shows an asset's cyclic actions in a dialog of two lists, one above the other, and a second
 * dialog to change the details of chosen ones. Button presses go to the models as coroutines, and
 * the models' signals bring back list reloads, pane heights and date text. Both lists tick into
 * one selection, which an operation reads when it starts. Since a dialog may close while a
 * coroutine waits, the code that touches it after a wait checks a weak pointer. The install
 * function makes both dialogs reachable through the command and list dependencies.
 */
#include "actions/cyclic_action_dialogs.h"

#include "commands/command_dependencies.h"
#include "form/date_time_picker.h"
#include "lists/filtered_list_controller.h"
#include "lists/list_app_bar_links.h"
#include "lists/list_dependencies.h"
#include "lists/multiple_selection_controller.h"
#include "lists/object_list_view.h"
#include "lists/refreshable_object_list.h"
#include "query/context_query.h"
#include "query/global_view_context.h"
#include "shell/models/routes.h"
#include "widgets/appbars/app_bar_with_filter.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/text_button.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/navigator.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_roles.h"

#include "meta/runtime/provider.h"

#include "miravolt_software/api_v4/actions.pb.h"

#include <QComboBox>
#include <QDate>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace actions {

namespace cyclic_dialogs {

namespace cyclic = commands::cyclic_actions;

// Passed to run() as an int, where Create is whatever is not Edit, Start or Remove: a new
// operation needs its own branch there.
enum Operation { Start, Remove, Create, Edit };

QWidget *widgetAbove(QObject *context)
{
    // Starts with the context itself, so a widget is its own answer; a null context or a chain
    // without a widget gives null, which the callers take as "show nothing".
    for (QObject *at = context; at; at = at->parent())
        if (auto *widget = qobject_cast<QWidget *>(at))
            return widget;
    return nullptr;
}

// A title row: the title and, at its end, a close button that closes the route around `owner`.
QWidget *titleRow(const QString &text, QWidget *owner, QAbstractButton **close)
{
    auto *title = new QWidget(owner);
    widgets::markRole(title, widgets::ThemeRole::AppBar);
    auto *row = new QHBoxLayout(title);
    auto *label = new QLabel(text, title);
    widgets::markRole(label, widgets::ThemeRole::AppBarTitle);
    row->addWidget(label);
    row->addStretch();
    auto *button = new QToolButton(title);
    button->setObjectName(QStringLiteral("close"));
    button->setText(QStringLiteral("Close"));
    button->setToolTip(QStringLiteral("Close"));
    row->addWidget(button);
    // With `owner` as the context, the connection ends when the owner is destroyed, so the lambda
    // cannot run with a dead pointer.
    QObject::connect(button, &QToolButton::clicked, owner, [owner] { widgets::handleCloseNavigation(owner); });
    *close = button;
    return title;
}

lists::ObjectListViewOptions listOptions(lists::MultipleSelectionController *selection,
                                         lists::FilteredListController *filter)
{
    lists::ObjectListViewOptions options;
    options.refreshEnabled = true;
    options.showMapButton = false;
    options.filterMode = false;
    options.multipleSelection = selection;
    options.filteredListController = filter;
    return options;
}

QWidget *buttonRow(const std::vector<QWidget *> &buttons, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout re-parents each button to the row, so the row owns them from here.
    for (QWidget *button : buttons)
        layout->addWidget(button);
    return row;
}

// The panes' bars sit inside the dialog: its title row closes it, no bar goes back; and, with
// no tab to name them, their titles take the bar's text colour.
void fitBarToDialog(widgets::AppBarWithFilter *bar, const widgets::MiravoltTheme &theme)
{
    if (QWidget *back = bar->backButton())
        back->hide();
    // Looked up by object name: a bar whose title label is called anything else keeps its own
    // colour.
    if (auto *title = bar->findChild<QLabel *>(QStringLiteral("title"))) {
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, theme.newAppbarTextColor());
        title->setPalette(palette);
    }
}

// Both parameters are taken by value: they live in the coroutine, so the model lasts until the
// save ends even if the dialog is closed, and the weak pointer tells whether the dialog still
// exists.
QCoro::Task<void> runSave(std::shared_ptr<commands::CyclicActionDetailsModel> model, QPointer<QWidget> dialog)
{
    // Closing is left to the callback handed to save(); the bool the task gives is not looked at.
    QCoro::Task<bool> saving = model->save([dialog] {
        if (dialog)
            widgets::handleCloseNavigation(dialog);
    });
    co_await std::move(saving);
}

} // namespace cyclic_dialogs

using cyclic_dialogs::Operation;
using namespace cyclic_dialogs;

// The 12-high grey bar between the panes: a vertical drag moves the upper pane's edge.
class CyclicActionDialog::Handle final : public QWidget {
public:
    Handle(CyclicActionDialog *dialog, QWidget *parent) : QWidget(parent), m_dialog(dialog)
    {
        setObjectName(QStringLiteral("handle"));
        setFixedHeight(12);
        setCursor(Qt::SplitVCursor);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 4, 0, 4);
        auto *grip = new QWidget(this);
        grip->setFixedSize(48, 4);
        grip->setStyleSheet(QStringLiteral("background: #9e9e9e; border-radius: 2px;"));
        layout->addStretch();
        layout->addWidget(grip);
        layout->addStretch();
    }

protected:
    // Screen coordinates, since the handle moves with the drag: positions relative to it would
    // shift under the pointer.
    void mousePressEvent(QMouseEvent *event) override { m_lastY = event->globalPosition().y(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const double y = event->globalPosition().y();
        // Sends the step since the last event, not since the press: a press at 300 and moves to
        // 310 and 325 give 10 and 15. The model's height signal then leads to layoutPanes(), which
        // moves the bar.
        m_dialog->model().dragDivider(y - m_lastY, m_dialog->body()->height());
        m_lastY = y;
    }

private:
    CyclicActionDialog *m_dialog;
    double m_lastY = 0;
};

// The links are made from the filter controllers' raw pointers and members are initialised in the
// order they are declared, so the controllers must be declared before the links.
CyclicActionDialog::CyclicActionDialog(commands::CyclicActionDialogRequest request, QWidget *parent)
    : QWidget(parent), m_model(std::make_unique<commands::CyclicActionModel>(request)),
      m_activeFilter(std::make_unique<lists::FilteredListController>()),
      m_availableFilter(std::make_unique<lists::FilteredListController>()),
      m_activeLink(std::make_unique<lists::FilteredListControllerLink>(m_activeFilter.get())),
      m_availableLink(std::make_unique<lists::FilteredListControllerLink>(m_availableFilter.get())),
      m_selection(new lists::MultipleSelectionController(this))
{
    setObjectName(QStringLiteral("cyclicActionDialog"));
    widgets::markRole(this, widgets::ThemeRole::Dialog);
    query::setViewContextObjectType(miravolt_api::ObjectType_CyclicAction);
    // Both lists tick into one selection.
    meta::provide<lists::MultipleSelectionController>(this, m_selection);
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(titleRow(QString::fromUtf8(commands::CyclicActionDialogRequest::title), this, &m_close));
    // Has no layout of its own: layoutPanes() places its three children by hand, so anything added
    // here needs a place there.
    m_body = new QWidget(this);
    column->addWidget(m_body, 1);

    // Dropping the task does not stop it: QCoro runs a coroutine at once up to its first wait and
    // then lets it finish by itself. So run() can outlast the click, and several runs can overlap.
    const auto operation = [this](Operation which) {
        return [this, which] { QCoro::Task<void> running = run(which); };
    };
    m_upper = new QWidget(m_body);
    m_upper->setObjectName(QStringLiteral("upperPane"));
    auto *upperColumn = new QVBoxLayout(m_upper);
    upperColumn->setContentsMargins(0, 0, 0, 0);
    upperColumn->setSpacing(0);
    m_create = widgets::NewBuildButton(QStringLiteral("Create"), operation(Create), widgets::ButtonType::secondary);
    m_remove = widgets::NewBuildButton(QStringLiteral("Remove"), operation(Remove), widgets::ButtonType::secondary);
    m_edit = widgets::NewBuildButton(QStringLiteral("Edit Details"), operation(Edit), widgets::ButtonType::primary);
    widgets::AppBarWithFilterOptions upperBar;
    upperBar.actions = buttonRow({m_create, m_remove, m_edit}, nullptr);
    auto *upperAppBar = new widgets::AppBarWithFilter(theme.newAppbarBackgroundColor(), m_activeLink.get(),
                                                      QString::fromUtf8(cyclic::upperBarTitle), upperBar, m_upper);
    upperAppBar->setFixedHeight(int(cyclic::barHeight));
    fitBarToDialog(upperAppBar, theme);
    upperColumn->addWidget(upperAppBar);
    m_active = new lists::ObjectListView(cyclic::activeQuery(request.assetKey), cyclic::activeTitle,
                                         listOptions(m_selection, m_activeFilter.get()), m_upper);
    upperColumn->addWidget(m_active, 1);

    m_handle = new Handle(this, m_body);

    m_lower = new QWidget(m_body);
    m_lower->setObjectName(QStringLiteral("lowerPane"));
    auto *lowerColumn = new QVBoxLayout(m_lower);
    lowerColumn->setContentsMargins(0, 0, 0, 0);
    lowerColumn->setSpacing(0);
    m_start = widgets::NewBuildButton(QStringLiteral("Start Cycle"), operation(Start), widgets::ButtonType::primary);
    widgets::AppBarWithFilterOptions lowerBar;
    lowerBar.actions = buttonRow({m_start}, nullptr);
    auto *lowerAppBar = new widgets::AppBarWithFilter(theme.newAppbarBackgroundColor(), m_availableLink.get(), QString(),
                                                      lowerBar, m_lower);
    lowerAppBar->setFixedHeight(int(cyclic::barHeight));
    fitBarToDialog(lowerAppBar, theme);
    lowerColumn->addWidget(lowerAppBar);
    m_available = new lists::ObjectListView(cyclic::availableQuery(request.assetKey), cyclic::availableTitle,
                                            listOptions(m_selection, m_availableFilter.get()), m_lower);
    lowerColumn->addWidget(m_available, 1);

    // The model asks for a reload or a new height by signal, so run() and the handle need not
    // touch the lists or panes themselves.
    connect(m_model.get(), &commands::CyclicActionModel::refreshCounterChanged, this, [this] { reloadLists(); });
    connect(m_model.get(), &commands::CyclicActionModel::requestedUpperHeightChanged, this, [this] { layoutPanes(); });
}

// QWidget's own destructor would delete the children only after this class's members, filter
// controllers included, were gone. Deleting the body here takes the panes, bars and lists with it
// first.
CyclicActionDialog::~CyclicActionDialog()
{
    // The lists use the filter controllers this dialog owns: they go first.
    delete m_body;
}

void CyclicActionDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanes();
}

void CyclicActionDialog::layoutPanes()
{
    const int width = m_body->width();
    const int body = m_body->height();
    // The model picks the upper height, the bar takes its 12, and the lower pane gets the rest:
    // with a body of 612 and an upper height of 300, the bar lies at 300 and the lower pane at
    // 312, 300 high. In a body too small for all three, the lower pane's height stops at 0.
    const int upper = int(m_model->upperPaneHeight(body));
    const int handle = m_handle->height();
    m_upper->setGeometry(0, 0, width, upper);
    m_handle->setGeometry(0, upper, width, handle);
    m_lower->setGeometry(0, upper + handle, width, std::max(0, body - upper - handle));
}

void CyclicActionDialog::reloadLists()
{
    // A list without a refreshable part is passed over. Neither refresh is awaited, so the second
    // does not wait for the first.
    for (lists::ObjectListView *list : {m_active, m_available})
        if (list->refreshableList()) {
            QCoro::Task<void> refreshing = list->refreshableList()->refresh();
        }
}

commands::CyclicActionSelection CyclicActionDialog::currentSelection() const
{
    return {.selected = m_selection->selectedObjectKeys(), .apiKeys = m_selection->getApiKeysForSelection()};
}

QCoro::Task<void> CyclicActionDialog::run(int operation)
{
    const QPointer<CyclicActionDialog> self(this);
    // Taken once before the first wait, so ticks changed while the operation runs do not alter
    // what it was given.
    const commands::CyclicActionSelection selection = currentSelection();
    if (operation == Edit) {
        QCoro::Task<void> editing = m_model->editDetails(this, selection);
        co_await std::move(editing);
        co_return;
    }
    QCoro::Task<bool> running = operation == Start    ? m_model->startCycles(selection)
                                : operation == Remove ? m_model->removeCycles(selection)
                                                      : m_model->createActions(this, selection);
    const bool done = co_await std::move(running);
    // Cleared only after the operation reported true, so one that reported false keeps its ticks
    // for another try; `self` is tested because the dialog may have closed meanwhile.
    if (done && self)
        self->m_selection->clearListOnDispose();
}

// The model is shared, not owned alone, because a save or a date pick still under way holds on to
// it after the dialog is gone.
CyclicActionDetailsDialog::CyclicActionDetailsDialog(commands::CyclicActionDetailsDialogRequest request, QWidget *parent)
    : QWidget(parent), m_model(std::make_shared<commands::CyclicActionDetailsModel>(std::move(request)))
{
    setObjectName(QStringLiteral("cyclicActionDetailsDialog"));
    widgets::markRole(this, widgets::ThemeRole::Dialog);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->addWidget(titleRow(QStringLiteral("Cyclic Action Details"), this, &m_close));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *rows = new QFormLayout(content);
    rows->setContentsMargins(24, 12, 24, 12);
    m_heading = new QLabel(m_model->heading(), content);
    rows->addRow(m_heading);

    // The date box: the date text and the calendar icon; a tap anywhere on it opens the picker.
    m_date = new form::DateTimePicker(m_model->dateText(), QStringLiteral("calendar"), false, content);
    m_date->setObjectName(QStringLiteral("nextDue"));
    auto *dateRow = m_date;
    rows->addRow(QStringLiteral("Modify Date next Action Due:"), dateRow);

    m_duration = new QLabel(m_model->standardDurationText(), content);
    rows->addRow(QStringLiteral("Standard Cycle Duration:"), m_duration);

    auto *changeRow = new QWidget(content);
    auto *changeLayout = new QHBoxLayout(changeRow);
    changeLayout->setContentsMargins(0, 0, 0, 0);
    m_change = new QLineEdit(m_model->modifyDuration(), changeRow);
    m_change->setObjectName(QStringLiteral("modifyDuration"));
    // Numbers only: the change is sent as a real number.
    auto *numbers = new QDoubleValidator(m_change);
    // With the C locale the decimal sign is a point whatever the user's locale; standard notation
    // keeps out exponents such as 1e3.
    numbers->setLocale(QLocale::c());
    numbers->setNotation(QDoubleValidator::StandardNotation);
    m_change->setValidator(numbers);
    m_change->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    changeLayout->addWidget(m_change, 1);
    changeLayout->addWidget(new QLabel(m_model->unitText(), changeRow));
    rows->addRow(QStringLiteral("Modify Standard Cycle Duration By:"), changeRow);

    m_stopped = new QComboBox(content);
    m_stopped->addItems({QStringLiteral("Yes"), QStringLiteral("No")});
    // Set before currentTextChanged is connected below, so showing the model's value is not sent
    // back to it as a choice.
    m_stopped->setCurrentText(m_model->cycleStopped());
    rows->addRow(QStringLiteral("Action Cycle Stopped:"), m_stopped);
    rows->addRow(QStringLiteral("Work Order Format:"), new QLabel(m_model->workOrderFormat(), content));
    rows->addRow(QStringLiteral("Standard Action:"), new QLabel(m_model->standardAction(), content));
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 0, 24, 0);
    buttons->addStretch();
    m_cancel = widgets::NewBuildButton(
        QStringLiteral("Cancel"), [this] { widgets::handleCloseNavigation(this); }, widgets::ButtonType::secondary, this);
    m_ok = widgets::NewBuildButton(
        QStringLiteral("OK"), [this] { QCoro::Task<void> saving = runSave(m_model, this); }, widgets::ButtonType::primary,
        this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    column->addLayout(buttons);

    connect(m_date, &form::DateTimePicker::tapped, this, [this] { QCoro::Task<void> picking = pickDate(); });
    // textEdited reports the user's edits only, not setText(). It also brings half-typed text that
    // the validator lets stand, such as "-" or nothing at all.
    connect(m_change, &QLineEdit::textEdited, this, [this](const QString &text) { m_model->setModifyDuration(text); });
    connect(m_stopped, &QComboBox::currentTextChanged, this,
            [this](const QString &choice) { m_model->setCycleStopped(choice); });
    // The picker's answer goes to the model, not to the box; the box follows the model's text from
    // here.
    connect(m_model.get(), &commands::CyclicActionDetailsModel::changed, this, [this] {
        if (m_date->text() != m_model->dateText()) {
            m_date->setText(m_model->dateText());
            m_date->setToolTip(m_model->dateText());
        }
    });
}

CyclicActionDetailsDialog::~CyclicActionDetailsDialog() = default;

QCoro::Task<void> CyclicActionDetailsDialog::pickDate()
{
    const QPointer<CyclicActionDetailsDialog> self(this);
    const std::shared_ptr<commands::CyclicActionDetailsModel> model = m_model;
    form::DateTimePickerService::DateRequest request{
        .initial = model->initialPickerDate(QDate::currentDate()),
        .minimum = commands::CyclicActionDetailsModel::firstPickerDate(),
        .maximum = commands::CyclicActionDetailsModel::lastPickerDate(),
        .locale = QLocale::c(),
    };
    QCoro::Task<std::optional<QDate>> picking = form::dateTimePickers(this).pickDate(this, request);
    const std::optional<QDate> picked = co_await std::move(picking);
    // No date means the picker was left without a choice, and the model's date stays as it was.
    if (self && picked)
        model->pickDate(*picked);
}

namespace cyclic_dialogs {

// Shows the details dialog, 80 % of the window wide, on the navigator nearest `context`;
// completes when it has closed.
QCoro::Task<void> showDetails(QObject *context, commands::CyclicActionDetailsDialogRequest request)
{
    QWidget *widget = cyclic_dialogs::widgetAbove(context);
    // Without a widget there is no navigator to look for, so the task completes at once with
    // nothing shown.
    if (!widget)
        co_return;
    widgets::Navigator *navigator = widgets::Navigator::of(widget);
    auto *dialog = new CyclicActionDetailsDialog(std::move(request), navigator);
    // Taken once at opening and cut to whole pixels: a window 1001 wide gives 800. Later resizing
    // of the window does not change it.
    dialog->setFixedWidth(int(widget->window()->width() * 0.8));
    meta::Completion<> closed = navigator->push(dialog, {.dialog = true, .barrierDismissible = false});
    co_await closed;
}

} // namespace cyclic_dialogs

void installCyclicActionDialogs()
{
    // Starts from the dependencies already installed and changes two entries, so whatever else was
    // set up stays; installing a fresh object would lose it.
    commands::CommandDependencies dependencies = commands::CommandDependencies::current();
    dependencies.cyclicActionDialog = [](QObject *context, commands::CyclicActionDialogRequest request) -> QCoro::Task<void> {
        QWidget *widget = cyclic_dialogs::widgetAbove(context);
        if (!widget)
            co_return;
        // As a route, the page is built by a function that is handed its parent, so that function
        // carries its own copy of the request; as a dialog, the navigator is the parent from the
        // start.
        if (!request.asDialog) {
            QCoro::Task<void> shown = shell::Routes::show(
                widget, QString::fromUtf8(commands::CyclicActionDialogRequest::routeName),
                [request](QWidget *parent) -> QWidget * { return new CyclicActionDialog(request, parent); });
            co_await std::move(shown);
            co_return;
        }
        widgets::Navigator *navigator = widgets::Navigator::of(widget);
        auto *dialog = new CyclicActionDialog(request, navigator);
        // At least as large as the window at this moment, so the two panes get its full room.
        dialog->setMinimumSize(widget->window()->size());
        meta::Completion<> closed = navigator->push(dialog, {.dialog = true, .barrierDismissible = false});
        co_await closed;
    };
    dependencies.cyclicActionDetailsDialog = showDetails;
    commands::CommandDependencies::install(std::move(dependencies));

    lists::ListDependencies lists = lists::ListDependencies::current();
    lists.cyclicActionDetails = [](QWidget *context, const miravolt_api::GetCyclicActionDetailsResponse &details,
                                   const miravolt_api::ObjectKey &asset, const std::vector<miravolt_api::ObjectKey> &selected,
                                   std::function<void()> onSaved) {
        // The caller does not wait: the task is dropped and the dialog lives on after this
        // returns. The details, asset and keys arrive as references, so they are copied into the
        // request; the count is the number of keys, 3 for three selected.
        QCoro::Task<void> shown = showDetails(
            context, {.details = std::make_shared<const miravolt_api::GetCyclicActionDetailsResponse>(details),
                      .assetKey = asset,
                      .count = int(selected.size()),
                      .cyclicActionKeys = selected,
                      .onDone = std::move(onSaved)});
    };
    lists::ListDependencies::install(std::move(lists));
}

} // namespace actions

#include "moc_cyclic_action_dialogs.cpp"
