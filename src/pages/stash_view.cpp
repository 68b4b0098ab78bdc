/*
 * Shows the stash as a list with one widget per entry, inside a page with a title bar. A change
 * signal from the source, or a pull down at the top, starts a read; its entries are joined with
 * their jobs and put into the model, whose reset signal makes the view rebuild the row widgets and
 * choose between the list and the empty text. Job changes skip the read and update only the jobs
 * of the rows already held. Row widgets call back into the view with their row number, and the
 * view opens the record or clears it through the source. Clearing does not touch the model: a row
 * goes when a later read no longer returns it.
 */
#include "pages/stash_view.h"

#include "meta/settings/session_access.h"
#include "record/offline_data.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/display/display_panels.h"
#include "widgets/display/progress_circle.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/tabs/indicator_icon.h"

#include <google/protobuf/util/message_differencer.h>

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QPointer>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace pages {

namespace {

// Material code points the shared glyph table does not name.
widgets::Glyph material(char32_t codePoint)
{
    return {widgets::IconFont::Material, codePoint};
}
constexpr char32_t checkCircle = 0xe86c;
constexpr char32_t checkCircleOutline = 0xe92d;
constexpr char32_t cloudDownload = 0xe2c0;
constexpr char32_t cloudUpload = 0xe2c3;
constexpr char32_t editIcon = 0xe3c9;
constexpr char32_t noInternetSignal = 0xe1cd;
constexpr char32_t helpOutline = 0xe8fd;
constexpr char32_t downloadIcon = 0xe2c4;
// Leaves room for the 40 pixel leading button and the row's margins of 4 above and below, 48 in
// all. The list treats all rows as equally high, so one constant serves for every entry.
constexpr int rowHeight = 56;

QLabel *glyphLabel(const widgets::Glyph &glyph, QColor color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(widgets::glyphPixmap(glyph, size, color));
    return label;
}

// The leading button's content for the entry's icon.
QWidget *leadingIcon(StashIcon icon, QWidget *parent)
{
    switch (icon) {
    case StashIcon::JobFailed:
    case StashIcon::ServerFailure:
        return glyphLabel(widgets::materialIcon(QStringLiteral("error")), QColor(0xFFF44336), 24, parent);
    case StashIcon::JobInProgress: return new widgets::ProgressCircle(20, 2, QColor(), parent);
    case StashIcon::JobCompleted: return glyphLabel(material(checkCircle), QColor(0xFF4CAF50), 24, parent);
    case StashIcon::Retrieving:
        return new widgets::IndicatorIcon(material(cloudDownload), QColor(0xFF2196F3), 24, parent);
    case StashIcon::Submitting:
        return new widgets::IndicatorIcon(material(cloudUpload), QColor(0xFF2196F3), 24, parent);
    case StashIcon::Editing: return glyphLabel(material(editIcon), QColor(0xFF448AFF), 24, parent);
    // Same glyph as Editing; only the faded black, alpha 115 of 255, tells the two apart.
    case StashIcon::SavedForLater: return glyphLabel(material(editIcon), QColor(0, 0, 0, 115), 24, parent);
    case StashIcon::WaitingForNetwork: return glyphLabel(material(noInternetSignal), QColor(0xFFFF9800), 24, parent);
    case StashIcon::ChangeConflict:
        return glyphLabel(widgets::materialIcon(QStringLiteral("warning")), QColor(0xFFFF5722), 24, parent);
    case StashIcon::None: break;
    }
    // The caller uses the result without a null test, so an entry without an icon gets an empty
    // widget of the glyphs' size, which is the 40 pixel button less its margins of 8 on each side.
    auto *blank = new QWidget(parent);
    blank->setFixedSize(24, 24);
    return blank;
}

// One row: the leading button, the texts, and the delete button shown while hovered.
class StashRowWidget final : public QWidget {
public:
    // The row number and the job state are fixed here. That holds because the view builds new row
    // widgets whenever the model is reset or a job changes, so no widget has to follow a moved
    // entry.
    StashRowWidget(StashView *view, int row, const StashRow &data, QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_Hover);
        // Stored as the enumerator's number, so reordering StashIcon changes the values a reader
        // of this property sees.
        setProperty("stashIcon", int(stashIcon(data.entry, data.job)));
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(8, 4, 8, 4);
        auto *leading = new QToolButton(this);
        leading->setObjectName(QStringLiteral("stashLeading"));
        leading->setAutoRaise(true);
        leading->setFixedSize(40, 40);
        auto *inside = new QHBoxLayout(leading);
        inside->setContentsMargins(8, 8, 8, 8);
        QWidget *icon = leadingIcon(stashIcon(data.entry, data.job), leading);
        // Lets a click on the icon reach the button that contains it.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(icon, 0, Qt::AlignCenter);
        // The view is the context object, so Qt drops the connection when the view is destroyed
        // and the captured pointer is not used after that. The click works for any entry; without
        // an error the dialog says that none is recorded.
        QObject::connect(leading, &QToolButton::clicked, view, [view, row] { shell::runDetached(view->showError(row)); });
        line->addWidget(leading);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        // The lambda below holds this reference only while stashEntryTitle runs, which calls it at
        // most once.
        const StashSource &source = stashSource();
        auto *title = new QLabel(stashEntryTitle(data.entry, [&source](const std::string &id) {
                                     return source.commandCaption(id);
                                 }),
                                 this);
        title->setObjectName(QStringLiteral("stashTitle"));
        QFont font = title->font();
        font.setPixelSize(15);
        title->setFont(font);
        auto *subtitle = new QLabel(stashEntrySubtitle(data.entry), this);
        subtitle->setObjectName(QStringLiteral("stashSubtitle"));
        subtitle->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 138);"));
        texts->addWidget(title);
        texts->addWidget(subtitle);
        // The stretch gives the texts all spare width, which keeps the delete button at the right
        // edge.
        line->addLayout(texts, 1);

        m_delete = new QToolButton(this);
        m_delete->setObjectName(QStringLiteral("stashDelete"));
        m_delete->setAutoRaise(true);
        m_delete->setToolTip(QStringLiteral("Delete"));
        m_delete->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("delete")), 22, Qt::black)));
        // A hidden widget takes no space in the layout, so the texts use the full width until the
        // pointer enters the row.
        m_delete->setVisible(false);
        QObject::connect(m_delete, &QToolButton::clicked, view, [view, row] { shell::runDetached(view->askToDelete(row)); });
        line->addWidget(m_delete);
        m_completed = data.job && jobCompleted(*data.job);
        m_view = view;
        m_row = row;
    }

    QToolButton *deleteButton() const { return m_delete; }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        m_delete->setVisible(true);
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        // Moving onto the delete button does not trigger this, since Qt sends a parent no leave
        // event when the pointer enters its child.
        m_delete->setVisible(false);
        QWidget::leaveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The tool buttons accept their own releases, so clicking them does not open the entry as
        // well. Clicks on the labels are ignored there and arrive here.
        if (event->button() == Qt::LeftButton && m_view)
            m_view->openEntry(m_row);
        // The base class ignores the event, which lets it travel on to the list's viewport, where
        // the view's event filter looks for the end of a pull.
        QWidget::mouseReleaseEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // Only a completed job's receipt goes without a question.
        if (!m_completed || !m_view)
            return;
        QMenu menu(this);
        QAction *remove = menu.addAction(QStringLiteral("Remove"));
        if (menu.exec(event->globalPos()) == remove && m_view)
            m_view->removeCompleted(m_row);
    }

private:
    QToolButton *m_delete;
    bool m_completed = false;
    QPointer<StashView> m_view;
    int m_row = 0;
};

bool sameJob(const std::optional<miravolt_api::JobState> &a, const std::optional<miravolt_api::JobState> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Past the first test both are set or both are empty, so an empty a means equal. Protobuf
    // messages have no equality operator, hence the differencer.
    return !a || google::protobuf::util::MessageDifferencer::Equals(*a, *b);
}

} // namespace

// --- model ---------------------------------------------------------------------------------

int StashEntryModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows have no children in this flat list.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant StashEntryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const StashRow &row = m_rows[std::size_t(index.row())];
    // The row's widget draws the entry; the text is for assistive tools.
    if (role == Qt::AccessibleTextRole)
        return stashEntryTitle(row.entry, {});
    // Only the height counts; the list stretches each row to its own width.
    if (role == Qt::SizeHintRole)
        return QSize(0, rowHeight);
    if (role == Qt::UserRole)
        return QString::fromStdString(row.entry.recordKey.storageKey());
    // DisplayRole ends here too, so the delegate paints no text beneath the row's widget.
    return {};
}

// Replaces all rows. The view rebuilds its widgets from the reset signal, so the rows must be
// complete before endResetModel.
void StashEntryModel::setEntries(std::vector<store::StashEntryInfo> entries,
                                 const std::map<std::string, miravolt_api::JobState> &jobs)
{
    beginResetModel();
    m_rows.clear();
    for (store::StashEntryInfo &entry : entries) {
        // Look the job up before the entry is moved on the next line, since the move may empty its
        // key.
        const auto job = jobs.find(entry.recordKey.storageKey());
        m_rows.push_back({std::move(entry), job == jobs.end() ? std::nullopt : std::optional(job->second)});
    }
    endResetModel();
}

// Keeps the entries and their order and exchanges only the jobs. A row whose key is not in the map
// loses the job it had.
void StashEntryModel::setJobs(const std::map<std::string, miravolt_api::JobState> &jobs)
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const auto found = jobs.find(m_rows[i].entry.recordKey.storageKey());
        const std::optional<miravolt_api::JobState> job =
            found == jobs.end() ? std::nullopt : std::optional(found->second);
        // Each dataChanged makes the view rebuild all its row widgets, so rows whose job is
        // unchanged must not signal.
        if (sameJob(job, m_rows[i].job))
            continue;
        m_rows[i].job = job;
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
}

// --- view ----------------------------------------------------------------------------------

StashView::StashView(QWidget *parent) : QWidget(parent), m_model(new StashEntryModel(this))
{
    setObjectName(QStringLiteral("stashView"));
    m_stack = new QStackedLayout(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("stashList"));
    m_list->setModel(m_model);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->setUniformItemSizes(true);
    m_stack->addWidget(m_list);

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("stashEmpty"));
    auto *column = new QVBoxLayout(m_empty);
    column->addStretch();
    column->addWidget(glyphLabel(material(checkCircleOutline), QColor(0xFFD3D3D3), 120, m_empty), 0, Qt::AlignCenter);
    auto *text = new QLabel(QString::fromLatin1(emptyStashText), m_empty);
    text->setObjectName(QStringLiteral("stashEmptyText"));
    text->setAlignment(Qt::AlignCenter);
    text->setContentsMargins(0, 20, 0, 20);
    column->addWidget(text);
    column->addStretch();
    m_stack->addWidget(m_empty);
    // The empty page stands until the first read is done; from then on rebuildRows chooses the
    // page.
    m_stack->setCurrentWidget(m_empty);

    // Both listeners are bound to the view: a change after it is gone reaches nothing.
    StashSource &source = stashSource();
    connect(&source, &StashSource::entriesChanged, this, &StashView::refresh);
    connect(&source, &StashSource::jobsChanged, this, &StashView::updateJobs);
    // A scroll area receives its mouse events on the viewport, not on the list itself. The empty
    // page is watched too, so a pull also works when there are no rows.
    m_list->viewport()->installEventFilter(this);
    m_empty->installEventFilter(this);
    // Connected before the first refresh, so that its reset cannot be missed.
    connect(m_model, &QAbstractItemModel::modelReset, this, &StashView::rebuildRows);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &StashView::rebuildRows);
    refresh();
}

// Recognises a pull from a press and the release after it, without following the moves between.
// With a press at y 10, a release at 75 is 65 down and refreshes, while one at 69 is 59 down and
// does not.
bool StashView::eventFilter(QObject *watched, QEvent *event)
{
    // How far down a pull must go before it refreshes.
    constexpr int pullDistance = 60;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A hidden list means the empty page is showing, which has nothing to scroll and so counts
        // as the top.
        const bool atTop = !m_list->isVisible() || m_list->verticalScrollBar()->value() == 0;
        if (mouse->button() == Qt::LeftButton && atTop)
            m_pullStart = int(mouse->position().y());
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Without a start, because the press was further down the list or with another button, the
        // release means nothing here.
        if (m_pullStart && int(mouse->position().y()) - *m_pullStart >= pullDistance)
            refresh();
        // Cleared at every release, so an old start cannot pair with a later one.
        m_pullStart.reset();
        break;
    }
    default: break;
    }
    // The events are only observed: presses and releases go on to the list as usual.
    return QWidget::eventFilter(watched, event);
}

void StashView::refresh()
{
    // Nobody waits for the read. Calls may overlap, and updateEntries sorts out which result
    // counts.
    shell::runDetached(updateEntries());
}

// Maps storage keys to jobs, the same keys setEntries and setJobs look up. If the source returns
// several jobs for a record, the first one is used; a record without jobs gets no key at all.
std::map<std::string, miravolt_api::JobState> StashView::jobsOf(const std::vector<store::StashEntryInfo> &entries) const
{
    std::map<std::string, miravolt_api::JobState> jobs;
    const StashSource &source = stashSource();
    for (const store::StashEntryInfo &entry : entries) {
        const std::vector<miravolt_api::JobState> found = source.jobsFor(entry.recordKey);
        if (!found.empty())
            jobs[entry.recordKey.storageKey()] = found.front();
    }
    return jobs;
}

QCoro::Task<void> StashView::updateEntries()
{
    const QPointer<StashView> self(this);
    // Numbers this read. If a second one starts while the first is waiting, m_generation becomes 2
    // and the first, holding 1, drops its result even if it finishes last.
    const int generation = ++m_generation;
    std::vector<store::StashEntryInfo> entries = co_await stashSource().entries();
    // A newer read decides what is shown.
    if (!self || generation != m_generation)
        co_return;
    // Jobs are matched before the entries are moved into the model. The test above looks at self
    // first, because reading m_generation needs a living view.
    const std::map<std::string, miravolt_api::JobState> jobs = jobsOf(entries);
    m_model->setEntries(std::move(entries), jobs);
    // By now the reset has run rebuildRows, so listeners find the new row widgets in place.
    Q_EMIT entriesShown();
}

// Works on copies of the entries already shown and does not read the store, so a job change
// neither adds nor removes rows.
void StashView::updateJobs()
{
    std::vector<store::StashEntryInfo> entries;
    for (const StashRow &row : m_model->rows())
        entries.push_back(row.entry);
    m_model->setJobs(jobsOf(entries));
}

// Runs after a reset and after each changed job. All rows are built anew, which keeps the row
// numbers and job states inside the widgets in step with the model; the list deletes a widget that
// is replaced.
void StashView::rebuildRows()
{
    const std::vector<StashRow> &rows = m_model->rows();
    for (int row = 0; row < int(rows.size()); ++row)
        m_list->setIndexWidget(m_model->index(row), new StashRowWidget(this, row, rows[std::size_t(row)], m_list));
    m_stack->setCurrentWidget(rows.empty() ? m_empty : static_cast<QWidget *>(m_list));
}

bool StashView::showsEmptyText() const
{
    return m_stack->currentWidget() == m_empty;
}

QWidget *StashView::rowWidget(int row) const
{
    // Null when the row is outside the list.
    return m_list->indexWidget(m_model->index(row));
}

void StashView::openEntry(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy, so the entry stays valid if opening it leads to a reset of the model's rows.
    const store::StashEntryInfo entry = m_model->rows()[std::size_t(row)].entry;
    // Command records take one of two routes depending on offline mode; every other record type
    // goes to the object page below.
    if (entry.recordKey.type() == meta::RecordType::Command) {
        if (record::offlineModeActive())
            shell::runDetached(shell::Routes::openCommandViewObjectForm(this, entry.recordKey));
        else
            shell::runDetached(shell::Routes::showRestoredCommand(this, entry.recordKey));
        return;
    }
    shell::runDetached(shell::Routes::showObject(this, stashEntryPageTitle(entry), entry.recordKey));
}

QCoro::Task<void> StashView::showError(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        co_return;
    const QPointer<StashView> self(this);
    // Copied before the wait: the model may be reset meanwhile, and then the row number could mean
    // another entry or none.
    const StashRow data = m_model->rows()[std::size_t(row)];
    const meta::FailurePtr stored = co_await stashSource().error(data.entry.recordKey);
    // The view may have been destroyed during the read, and it is needed as the dialog's parent.
    if (!self)
        co_return;
    widgets::MessageDialogOptions options;
    const meta::RecordKey key = data.entry.recordKey;
    // Clears by key and not by row, so the right record is hit even if the list changed while the
    // dialog was open.
    options.actions.emplace_back(QStringLiteral("Clear"), [key] { stashSource().clear(key); });
    options.actions.emplace_back(QStringLiteral("Keep"), [] {});
    co_await widgets::displayOptions(this, stashErrorText(stored, data.job), std::move(options));
}

QCoro::Task<void> StashView::askToDelete(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        co_return;
    // Taken before the dialog opens, for the same reason as in showError: the row may shift while
    // the question stands.
    const meta::RecordKey key = m_model->rows()[std::size_t(row)].entry.recordKey;
    widgets::MessageDialogOptions options;
    options.actions.emplace_back(QStringLiteral("Cancel"), [] {});
    options.actions.emplace_back(QStringLiteral("Delete"), [key] { stashSource().clear(key); });
    co_await widgets::displayOptions(this, QString::fromLatin1(stashDeleteQuestion), std::move(options));
}

// Asks no question, so it tests the job again in the model instead of relying on the state the row
// widget stored when it was built.
void StashView::removeCompleted(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const StashRow &data = m_model->rows()[std::size_t(row)];
    if (data.job && jobCompleted(*data.job))
        stashSource().clear(data.entry.recordKey);
}

// --- page ----------------------------------------------------------------------------------

StashPage::StashPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("stashPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QWidget;
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(frame);
    bar->setObjectName(QStringLiteral("stashAppBar"));
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 0, 8, 0);
    auto *title = new QLabel(QStringLiteral("Stash"), bar);
    title->setObjectName(QStringLiteral("appBarTitle"));
    QFont font = title->font();
    font.setPixelSize(20);
    title->setFont(font);
    barRow->addWidget(title, 1);
    // The desktop's tab pages draw their bar icons black.
    const QColor iconColour(Qt::black);
    // Buttons appear from left to right in the order of the calls. The captures by reference are
    // fine because the lambda is used only within this constructor.
    const auto barButton = [&](const QString &name, char32_t glyph, const QString &tip) {
        auto *button = new QToolButton(bar);
        button->setObjectName(name);
        button->setAutoRaise(true);
        button->setToolTip(tip);
        button->setIcon(QIcon(widgets::glyphPixmap(material(glyph), 24, iconColour)));
        button->setIconSize(QSize(24, 24));
        barRow->addWidget(button);
        return button;
    };
    // The downloads button exists only when the session's API version check passes.
    if (meta::sessionAccess().apiVersionCheckForOfflineFunctionality()) {
        m_download = barButton(QStringLiteral("stashDownloads"), downloadIcon, QStringLiteral("Downloads"));
        connect(m_download, &QToolButton::clicked, this, [this] { shell::runDetached(shell::Routes::showDownloads(this)); });
    }
    m_help = barButton(QStringLiteral("stashHelp"), helpOutline, QStringLiteral("Help"));
    connect(m_help, &QToolButton::clicked, this, &StashPage::showExplanation);
    column->addWidget(bar);

    // Set before the scope is created: should the builder run inside the scope's constructor, a
    // later reset would wipe out the view it stored.
    m_view = nullptr;
    auto *scope = new widgets::NotificationScope(
        {.builder = [this](QWidget *scopeParent) -> QWidget * {
            // Created under the parent the scope passes in, which puts the view inside the
            // notification scope.
            m_view = new StashView(scopeParent);
            return m_view;
        }},
        frame);
    column->addWidget(scope, 1);
    outer->addWidget(new widgets::ApplyConditionalPadding(frame, this));
}

void StashPage::showExplanation()
{
    widgets::MessageDialogOptions options;
    // The only action does nothing, as the dialog just informs.
    options.actions.emplace_back(QStringLiteral("Ok"), [] {});
    options.isFromStash = true;
    shell::runDetached(widgets::displayOptions(this, stashExplanation(), std::move(options)));
}

} // namespace pages

#include "moc_stash_view.cpp"
