/*
 * Shows the import jobs as a list of cards, with a bar on top and a panel of tasks beside them.
 * The model and the selection belong to the page and outlive the widgets, which build() throws
 * away and makes anew when the lock or the layout mode changes. Changes of the model or the
 * selection lead to showBody(), tracker messages to showProgress(). Clicks, keys and pulls go the
 * other way, into the model and the selection. showBody() and showProgress() return early until
 * build() has given them widgets to fill.
 */
#include "jobs/pages/import_page.h"

#include "jobs/document_import.h"
#include "jobs/import_page_model.h"
#include "jobs/pages/import_tiles.h"
#include "jobs/pages/pull_gesture.h"

#include "meta/log/console.h"
#include "meta/runtime/progress_tracker_model.h"
#include "shell/models/app_controller.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/display/display_panels.h"
#include "widgets/files/file_chooser.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/observable_values.h"
#include "widgets/theme/apply_theme.h"
#include "widgets/theme/miravolt_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace jobs_pages {

namespace {

// The import kinds and "Select All" share this object name, so a lookup by that name finds several
// buttons.
QPushButton *drawerEntry(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("importEntry"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; font-weight: bold; padding: 10px 16px;"
                                         " border: none; }"
                                         "QPushButton:hover { background: #E3F2FD; color: #1565C0; }"));
    return button;
}

} // namespace

// The listeners are connected and the frame is built before m_model->start(), so a change reported
// from there finds widgets to update. Until loaded() turns true the body reads "Loading ...".
ImportPage::ImportPage(QWidget *parent)
    : QWidget(parent)
    , m_model(std::make_unique<jobs::ImportPageModel>())
{
    setObjectName(QStringLiteral("ImportPage"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // A selection change runs showBody() for the sake of the Remove button. The cards do not need
    // this call for their colours, as BuildList has a subscription of its own.
    m_subscription = m_selection.subscribe([this](const auto &) { showBody(); });
    connect(m_model.get(), &jobs::ImportPageModel::changed, this, [this] { showBody(); });
    // The listener is not removed again in this class, so it holds a QPointer and does nothing
    // once the page has gone.
    m_model->progressModel().addListener([self = QPointer<ImportPage>(this)] {
        if (self)
            self->showProgress();
    });
    // The pinned panel and the drawer follow the lock and the layout mode.
    connect(&shell::AppController::instance(), &shell::AppController::changed, this, [this] { build(); });
    connect(&widgets::workstationMode(), &widgets::ObservableFlag::changed, this, [this] { build(); });
    build();
    m_model->start();
}

// The frame is deleted by hand because members are destroyed before the QWidget base deletes its
// children. A BuildList left to the base would unsubscribe from a selection that no longer exists.
ImportPage::~ImportPage()
{
    // The cards read the selection until they have gone.
    delete m_frame;
    m_selection.dispose();
}

// Asks the controller afresh, whereas m_pinned keeps the answer from the last build(). The panel
// itself exists in both cases; when it is pinned, the drawer methods leave it alone.
bool ImportPage::hasEndDrawer() const
{
    return !shell::AppController::instance().shouldShowLockedDrawer();
}

void ImportPage::openEndDrawer()
{
    if (m_endDrawer && hasEndDrawer())
        m_endDrawer->show();
}

// A pinned panel is visible too but does not count as an open drawer, which keeps closeEndDrawer()
// from hiding it.
bool ImportPage::endDrawerOpen() const
{
    return hasEndDrawer() && m_endDrawer && m_endDrawer->isVisible();
}

void ImportPage::closeEndDrawer()
{
    if (endDrawerOpen())
        m_endDrawer->hide();
}

// The page can be destroyed while the refresh is awaited, so the flag is reached only through the
// QPointer afterwards. Clearing it lets the next pull start a refresh.
QCoro::Task<void> ImportPage::pullRefresh()
{
    QPointer<ImportPage> self(this);
    QCoro::Task<void> refreshing = m_model->refresh();
    co_await std::move(refreshing);
    if (self)
        m_refreshing = false;
}

// Makes the whole frame from scratch. Selected cards stay selected, because the selection is not
// part of the frame, but an open drawer does not stay open: the new panel starts hidden unless it
// is pinned.
void ImportPage::build()
{
    // Deleting the frame takes the bar, the body and the panel with it and removes it from
    // m_layout. On the first call m_frame is null and nothing happens.
    delete m_frame;
    m_list = nullptr;
    m_body = nullptr;
    // Read before the widgets are made, as the Tasks button, the panel's object name and its first
    // visibility depend on it.
    m_pinned = shell::AppController::instance().shouldShowLockedDrawer();
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(this);

    m_frame = new QWidget(this);
    auto *column = new QVBoxLayout(m_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(m_frame);
    bar->setObjectName(QStringLiteral("importAppBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#importAppBar { background: %1; } #importTitle { color: %2; }")
                           .arg(theme.newAppbarBackgroundColor().name(), theme.newAppbarTextColor().name()));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 6, 8, 6);
    QPointer<ImportPage> self(this);
    if (!widgets::workstationMode().value())
        barRow->addWidget(new widgets::IconButton(widgets::materialIcon(QStringLiteral("arrow_back")),
                                                  theme.newAppbarTextColor(), QStringLiteral("Back"), [self] {
                                                      if (self)
                                                          widgets::handleCloseNavigation(self);
                                                  }));
    auto *title = new QLabel(QStringLiteral("Import"), bar);
    title->setObjectName(QStringLiteral("importTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    barRow->addWidget(title, 1);
    m_tasksButton = nullptr;
    // A pinned panel has no toggle in the bar, and m_tasksButton then stays null.
    if (!m_pinned) {
        auto *tasks = new widgets::IconButton(widgets::materialIcon(QStringLiteral("more_vert")),
                                              theme.newAppbarIconColor(), QStringLiteral("Tasks"), [self] {
                                                  if (!self || !self->m_endDrawer)
                                                      return;
                                                  self->m_endDrawer->setVisible(!self->m_endDrawer->isVisible());
                                              });
        tasks->setObjectName(QStringLiteral("tasksButton"));
        barRow->addWidget(tasks);
        m_tasksButton = tasks;
    }
    column->addWidget(bar);

    widgets::NotificationScopeOptions options;
    // Fills the content of the notification scope and stores the pointers that showBody() and
    // showProgress() work on. The panel shares a row with the cards, so an open drawer narrows
    // them by its fixed 280 pixels instead of covering them.
    options.builder = [this](QWidget *parent) {
        auto *content = new QWidget(parent);
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *main = new QWidget(content);
        auto *mainColumn = new QVBoxLayout(main);
        mainColumn->setContentsMargins(0, 0, 0, 0);
        mainColumn->setSpacing(0);
        m_progress = new QLabel(main);
        m_progress->setObjectName(QStringLiteral("importProgress"));
        m_progress->setContentsMargins(16, 4, 16, 4);
        m_progress->hide();
        mainColumn->addWidget(m_progress);
        auto *bodyHolder = new QWidget(main);
        m_bodyLayout = new QVBoxLayout(bodyHolder);
        m_bodyLayout->setContentsMargins(0, 0, 0, 0);
        mainColumn->addWidget(bodyHolder, 1);
        m_remove = new QPushButton(QStringLiteral("Remove"), main);
        m_remove->setObjectName(QStringLiteral("removeButton"));
        m_remove->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("delete")), 20, Qt::white)));
        m_remove->setStyleSheet(QStringLiteral("QPushButton { background: #F44336; color: white; border-radius: 20px;"
                                               " padding: 10px 20px; font-weight: bold; }"));
        connect(m_remove, &QPushButton::clicked, this, [this] { onDelete(); });
        m_remove->hide();
        mainColumn->addWidget(m_remove, 0, Qt::AlignHCenter);
        mainColumn->addSpacing(8);
        row->addWidget(main, 1);
        m_endDrawer = buildEndDrawerContent();
        // setParent() hides a widget, so the visibility has to be set after it. A hidden panel
        // takes no room in the row.
        m_endDrawer->setParent(content);
        m_endDrawer->setVisible(m_pinned);
        row->addWidget(m_endDrawer);
        return content;
    };
    column->addWidget(new widgets::NotificationScope(std::move(options), m_frame), 1);
    m_layout->addWidget(m_frame);
    // The new widgets are empty and no change signal need follow, so both are filled from the
    // present state at once.
    showBody();
    showProgress();
}

// Returns a panel without a parent, which the caller has to place. The lock button depends on
// workstation mode alone, not on m_pinned, so it is there for locking an unpinned drawer as well.
QWidget *ImportPage::buildEndDrawerContent()
{
    auto *panel = new QWidget;
    panel->setObjectName(m_pinned ? QStringLiteral("pinnedTasks") : QStringLiteral("endDrawer"));
    panel->setFixedWidth(280);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    panel->setPalette(palette);
    auto *outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *titleBar = new QWidget(panel);
    titleBar->setObjectName(QStringLiteral("tasksTitleBar"));
    titleBar->setAutoFillBackground(true);
    QPalette grey = titleBar->palette();
    grey.setColor(QPalette::Window, QColor(0xEE, 0xEE, 0xEE));
    titleBar->setPalette(grey);
    auto *titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(16, 6, 8, 6);
    titleRow->addWidget(new QLabel(QStringLiteral("Tasks"), titleBar), 1);
    QPointer<ImportPage> self(this);
    if (widgets::workstationMode().value()) {
        // Read once for the glyph and the tooltip. When the controller reports a change, build()
        // makes a new button with the state of that moment.
        const bool locked = shell::AppController::instance().drawerLocked();
        // The Material glyphs "lock" and "lock_open".
        auto *lock = new widgets::IconButton(widgets::Glyph{widgets::IconFont::Material, locked ? 0xe897u : 0xe898u},
                                             Qt::black, locked ? QStringLiteral("Unlock") : QStringLiteral("Lock"), [] {
                                                 QCoro::Task<void> toggling =
                                                     shell::AppController::instance().toggleDrawerLock();
                                                 Q_UNUSED(toggling);
                                             });
        lock->setObjectName(QStringLiteral("lockButton"));
        titleRow->addWidget(lock);
    }
    auto *home = new widgets::IconButton(widgets::materialIcon(QStringLiteral("home")), Qt::black,
                                         QStringLiteral("Home"), [self] {
                                             if (self)
                                                 shell::Routes::showHome(self);
                                         });
    home->setObjectName(QStringLiteral("homeButton"));
    titleRow->addWidget(home);
    outer->addWidget(titleBar);

    auto *entries = new QWidget;
    auto *list = new QVBoxLayout(entries);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (const jobs::ImportEntry &entry : jobs::importEntries()) {
        QPushButton *button = drawerEntry(entry.text, entries);
        // The kind is captured by value, because entry is a reference that ends with the loop step
        // while the click comes later.
        connect(button, &QPushButton::clicked, this, [this, kind = entry.kind] { tapKind(kind); });
        list->addWidget(button);
    }
    QPushButton *selectAllButton = drawerEntry(QStringLiteral("Select All"), entries);
    // Passing true closes an open drawer after the click; a pinned panel stays.
    connect(selectAllButton, &QPushButton::clicked, this, [this] { selectAll(true); });
    list->addWidget(selectAllButton);
    list->addStretch(1);
    auto *scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(new widgets::WithBlueHoverTheme(entries));
    // The viewport and the entries each fill their own background, so the panel's white palette
    // has to be set on both.
    scroll->viewport()->setAutoFillBackground(true);
    scroll->viewport()->setPalette(palette);
    entries->setAutoFillBackground(true);
    entries->setPalette(palette);
    outer->addWidget(scroll, 1);
    return panel;
}

// Puts one of three bodies on the page, then brings the cards and the Remove button up to date. It
// can be called at any time and as often as needed.
void ImportPage::showBody()
{
    if (!m_bodyLayout)
        return;
    const std::vector<jobs::ImportJobStatePtr> states = m_model->states();
    enum class Kind { loading, list, hint };
    // loaded() is tested first, so an empty list is not taken for "no imports" too early. Not
    // loaded with 0 states gives loading, loaded with 0 states gives the hint, loaded with 3
    // states gives the list.
    const Kind kind = !m_model->loaded() ? Kind::loading : states.empty() ? Kind::hint : Kind::list;
    // A list already on screen is kept and only receives the new states, so it keeps its focus,
    // event filter and pull gesture. The loading and hint bodies are made again on each call.
    const bool keepList = kind == Kind::list && m_list && m_body == m_list;
    if (!keepList) {
        delete m_body;
        m_list = nullptr;
        if (kind == Kind::loading) {
            m_body = widgets::statusMessage(QStringLiteral("Loading ..."));
        } else if (kind == Kind::hint) {
            auto *text = new QLabel(QString::fromUtf8(jobs::kNoImportsHint));
            text->setObjectName(QStringLiteral("importHint"));
            auto *holder = new QWidget;
            auto *centre = new QVBoxLayout(holder);
            centre->addStretch(1);
            centre->addWidget(new widgets::BlockQuote(text, widgets::MiravoltTheme::of(this).miravoltBlueColor()), 0,
                              Qt::AlignHCenter);
            centre->addStretch(1);
            m_body = holder;
        } else {
            m_list = new BuildList(m_selection);
            m_list->setObjectName(QStringLiteral("importList"));
            // Routes the list's key presses to eventFilter() below.
            m_list->installEventFilter(this);
            // Pulling the cards down refreshes them at once.
            connect(new PullGesture(m_list), &PullGesture::pulled, this, [this] {
                // One refresh runs at a time; a pull that comes before pullRefresh() has ended is
                // dropped. The flag is set before the coroutine starts, since that may end at once
                // and clear it.
                if (!m_refreshing) {
                    m_refreshing = true;
                    shell::runDetached(pullRefresh());
                }
            });
            m_body = m_list;
        }
        m_bodyLayout->addWidget(m_body);
        // A new list takes the keyboard focus, so its keys work without a click on it first.
        if (m_list)
            m_list->setFocus();
    }
    // Reached by a kept list and a new one alike; a new list has no cards until this call.
    if (m_list)
        m_list->setStates(states);
    if (m_remove)
        m_remove->setVisible(!m_selection.selection().empty());
}

// Shows the tracker's message for the submit item. No item, no message or an empty message hides
// the label; a failed item stays visible in red, a successful one is hidden, and other states show
// in grey.
void ImportPage::showProgress()
{
    if (!m_progress)
        return;
    const meta::ProgressTrackerItem *item = m_model->progressModel().item(jobs::kSubmitImportKey);
    if (!item || !item->message || item->message->empty()) {
        m_progress->hide();
        return;
    }
    m_progress->setText(QString::fromStdString(*item->message));
    m_progress->setStyleSheet(item->status == meta::ProgressStatus::failed ? QStringLiteral("color: #C62828;")
                                                                          : QStringLiteral("color: #424242;"));
    m_progress->setVisible(item->status != meta::ProgressStatus::success);
}

// Closing the drawer and clearing the selection happen inside the callback, so they take place
// when the model asks for a file and not on the click itself.
void ImportPage::tapKind(const QString &kind)
{
    QPointer<ImportPage> self(this);
    const jobs::ImportPageModel::FileChoice choose = [self](QStringList extensions) -> QCoro::Task<std::optional<QString>> {
        // The page may have gone by the time the model asks; an empty optional then stands for no
        // file.
        if (!self)
            co_return std::nullopt;
        self->closeEndDrawer();
        self->m_selection.clear();
        QCoro::Task<std::optional<QString>> choosing = widgets::fileChooser().chooseFile(self, extensions);
        co_return co_await std::move(choosing);
    };
    QCoro::Task<void> tapping = m_model->tapImportKind(kind, choose);
    Q_UNUSED(tapping);
}

// The new selection is worked out from the present one and the ids of the model's jobs. The key
// path passes false and leaves an open drawer as it is.
void ImportPage::selectAll(bool closeDrawer)
{
    m_selection.setSelection(jobs::toggledSelection(m_selection.selection(), m_model->jobIds()));
    if (closeDrawer)
        closeEndDrawer();
}

// The model gets the ids before the selection is cleared, otherwise there would be none left to
// delete. Clearing it hides the Remove button through showBody(). The key path does not check the
// selection first, so this can run with nothing selected.
void ImportPage::onDelete()
{
    m_model->deleteJobs(m_selection.selection());
    m_selection.clear();
}

// Returning true ends the event here, so the list's own key handling does not act on the same key
// as well. Other keys and other events go on to the base class.
bool ImportPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (jobs::importListKey(key->key(), key->modifiers())) {
        case jobs::ImportListKey::toggleSelection:
            selectAll(false);
            return true;
        case jobs::ImportListKey::deleteSelected:
            onDelete();
            meta::consolePrint("Delete All");
            return true;
        case jobs::ImportListKey::none:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace jobs_pages

#include "moc_import_page.cpp"
