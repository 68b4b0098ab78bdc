/*
 * Asks a hook for look-up rows and lets the user pick one row per group. LookUpDialog sends the
 * record's values through getHookURLResponse and shows the answer as text or as a
 * LookUpDialogDataTable. That widget builds one BuildSingleTable per group; the tables write into
 * a shared LookUpChoices, whose changed signal rebuilds the combined text and the buttons. Ok
 * works once each group has a value, and hands the combined string to onSelected before the dialog
 * closes. A new answer replaces the old answer widget together with the choices made in it.
 */
#include "lists/look_up_dialog.h"

#include "api/helpers/hook_call.h"
#include "api/signin/session_store.h"
#include "lists/datatable/custom_data_table.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "lists/object_selector.h"
#include "lists/row_colors.h"
#include "meta/records/field_state.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "shell/start_up.h"
#include "widgets/buttons/text_button.h"
#include "widgets/dialogs/dialog_action_buttons.h"
#include "widgets/display/display_panels.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/miravolt_theme.h"

#include <QCoroSignal>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace lists {

using namespace datatable;

// Overwrites the group's earlier value, so a group holds at most one choice; changed is emitted
// even when the value is the same.
void LookUpChoices::set(int group, QString value)
{
    m_values[group] = std::move(value);
    Q_EMIT changed();
}

// Erasing a group without a value leaves the map as it is but still emits changed.
void LookUpChoices::remove(int group)
{
    m_values.erase(group);
    Q_EMIT changed();
}

void LookUpChoices::clear()
{
    m_values.clear();
    Q_EMIT changed();
}

// The later initialisers read m_rows and m_columns, as the parameters are already moved from, so
// those two members must stay declared ahead of the ones derived from them. m_shown maps table
// positions to indexes in m_rows: if a search leaves rows 2 and 5, m_shown is {2, 5} and position
// 1 means row 5.
BuildSingleTable::BuildSingleTable(std::vector<LookUpRow> rows, std::vector<LookUpColumn> columns, bool singleGroup,
                                   int groupNumber, LookUpChoices *choices, QWidget *parent)
    : QWidget(parent), m_rows(std::move(rows)), m_columns(std::move(columns)), m_singleGroup(singleGroup),
      m_group(groupNumber), m_choices(choices), m_defaultColumn(defaultColumnOf(m_columns)),
      m_identityColumn(identityColumnOf(m_columns)), m_shown(lookUpSearch(m_rows, QString())),
      m_useResizableTable(meta::getSetting(&meta::showResizableColumnsDatatable).value_or(false))
{
    setObjectName(QStringLiteral("BuildSingleTable"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(singleGroup ? 0 : 8, singleGroup ? 0 : 8, singleGroup ? 0 : 8, singleGroup ? 0 : 8);
    layout->setSpacing(0);
    // The filter box: a search icon and a one-line input.
    auto *box = new QWidget(this);
    box->setFixedHeight(32);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto *icon = new widgets::GlyphIcon(widgets::materialIcon(QStringLiteral("search")), 20, QColor(), box);
    icon->setToolTip(QStringLiteral("Search"));
    row->addWidget(icon);
    m_search = new QLineEdit(box);
    m_search->setObjectName(QStringLiteral("SearchField"));
    m_search->setPlaceholderText(QStringLiteral("Filter item"));
    row->addWidget(m_search, 1);
    layout->addWidget(box);
    layout->addSpacing(singleGroup ? 20 : 10);
    connect(m_search, &QLineEdit::textChanged, this, &BuildSingleTable::performSearch);

    // The builders and callbacks read m_shown and m_chosen when called, so a search or a new
    // choice needs a refresh of the table but no new builders.
    const std::vector<TableColumnBuilder> builders = buildColumns();
    // m_chosen is an index in m_rows, so the position is translated through m_shown before
    // comparing.
    auto isSelected = [this](int position) {
        return m_chosen && position >= 0 && std::size_t(position) < m_shown.size() &&
               m_shown[std::size_t(position)] == *m_chosen;
    };
    auto onSelected = [this](int position) { changeSelectedRow(position); };
    // Stripes follow the position and not the row: 0, 2 and 4 are coloured, 1 and 3 are not, so
    // they keep alternating after a search.
    RowStyleCallback stripes = [](int position) -> std::optional<RowStyle> {
        if (position % 2 != 0)
            return std::nullopt;
        return RowStyle{makeRowColor(miravolt_api::ObjectType_None, 0)};
    };
    // One of m_grid and m_custom is created here and the other is left unset; rebuildTable tests
    // both pointers to find the table in use.
    if (m_useResizableTable) {
        SFDataGridTableOptions options;
        options.columns = builders;
        options.isRowSelected = isSelected;
        options.onRowSelected = onSelected;
        options.rowCount = int(m_shown.size());
        options.rowStyle = stripes;
        options.lastColumnFill = true;
        options.measureRowHeights = true;
        options.allowColumnsResizing = singleGroup;
        m_grid = new SFDataGridTable(options, this);
        layout->addWidget(m_grid, 1);
    } else {
        CustomDataTableOptions options;
        options.columns = builders;
        options.isRowSelected = isSelected;
        options.onRowSelected = onSelected;
        options.rowCount = int(m_shown.size());
        options.rowStyle = stripes;
        m_custom = new CustomDataTable(options, this);
        layout->addWidget(m_custom, 1);
    }
    // Qt selectors write the namespace separator as two dashes. A QWidget subclass paints such a
    // border only with WA_StyledBackground, so the attribute below follows the same condition.
    if (!singleGroup)
        setStyleSheet(QStringLiteral("lists--BuildSingleTable { border: 1px solid #BDBDBD; }"));
    setAttribute(Qt::WA_StyledBackground, !singleGroup);
}

std::vector<TableColumnBuilder> BuildSingleTable::buildColumns()
{
    std::vector<TableColumnBuilder> builders;
    const int count = int(m_columns.size());
    for (int index = 0; index < count; ++index) {
        const LookUpColumn &column = m_columns[std::size_t(index)];
        // The default column only marks the preset row and is not shown, yet index and count still
        // include it. With the columns A, default, B, the builder for B asks for the width of
        // column 2 of 3 and reads cell 2 of each row.
        if (column.caption == defaultColumnCaption)
            continue;
        TableColumnBuilder builder;
        builder.header = TableCell(column.caption);
        builder.columnName = column.caption;
        builder.columnWidth = lookUpColumnWidth(index, count);
        builder.cellBuilder = [this, index](int position, bool) {
            // After a search shortens m_shown, the table keeps its old row count until the delayed
            // refresh; positions past the end get an empty cell.
            if (position < 0 || std::size_t(position) >= m_shown.size())
                return TableCell();
            const int rowIndex = m_shown[std::size_t(position)];
            const LookUpRow &row = m_rows[std::size_t(rowIndex)];
            // The hook's default row is chosen when first shown, while nothing is chosen.
            if (!m_chosen && m_defaultColumn && std::size_t(*m_defaultColumn) < row.cells.size() &&
                row.cells[std::size_t(*m_defaultColumn)].isDefault) {
                // Set before the value is published, so the cells built after this one skip the
                // branch: of two default rows, the one built first wins. A search clears m_chosen,
                // so a default row still among the results can be taken again.
                m_chosen = rowIndex;
                // A row too short for the identity column yields an empty string, which still
                // counts as a choice because allChosen looks only for the group's key.
                const QString value = std::size_t(m_identityColumn) < row.cells.size()
                                          ? row.cells[std::size_t(m_identityColumn)].text()
                                          : QString();
                if (m_choices)
                    m_choices->set(m_group, value);
                // Cells built earlier in this pass were drawn with no row selected, so another
                // pass is needed to show the selection.
                rebuildTable();
            }
            return std::size_t(index) < row.cells.size() ? TableCell(row.cells[std::size_t(index)].text()) : TableCell();
        };
        builders.push_back(std::move(builder));
    }
    return builders;
}

void BuildSingleTable::rebuildTable()
{
    // Cells are being built now: the table is told after this turn.
    if (m_refreshPending)
        return;
    // Further calls in the same turn return early, so a search that clears and refills the table
    // costs one refresh. Passing this as the timer's context drops the call if the widget is
    // deleted first.
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the table is touched: refreshing can build the default row's cell, which
        // calls rebuildTable again and must be able to queue another pass.
        m_refreshPending = false;
        if (m_grid) {
            SFDataGridTableOptions options = m_grid->options();
            // New options are needed only when the number of rows changes, say from 10 to 3. If a
            // search swaps 3 rows for 3 others, a refresh is enough, since the cell builders read
            // m_shown afresh.
            if (options.rowCount != int(m_shown.size())) {
                options.rowCount = int(m_shown.size());
                m_grid->setOptions(options);
            } else {
                m_grid->refresh();
            }
        }
        if (m_custom) {
            CustomDataTableOptions options = m_custom->options();
            if (options.rowCount != int(m_shown.size())) {
                options.rowCount = int(m_shown.size());
                m_custom->setOptions(options);
            } else {
                m_custom->refresh();
            }
        }
    });
}

// Turns the table's position into a row index, publishes that row's identity text for the group
// and redraws; a position outside the rows shown changes nothing.
void BuildSingleTable::changeSelectedRow(int position)
{
    if (position < 0 || std::size_t(position) >= m_shown.size())
        return;
    m_chosen = m_shown[std::size_t(position)];
    const LookUpRow &row = m_rows[std::size_t(*m_chosen)];
    if (m_choices)
        m_choices->set(m_group, std::size_t(m_identityColumn) < row.cells.size()
                                    ? row.cells[std::size_t(m_identityColumn)].text()
                                    : QString());
    rebuildTable();
}

void BuildSingleTable::performSearch(const QString &text)
{
    // The chosen row may drop out of the results, so the choice is given up along with the group's
    // value, and Ok stays inactive until the group has one again.
    m_chosen.reset();
    if (m_choices)
        m_choices->remove(m_group);
    // Searches all the rows and not the current results, so shortening the text brings rows back.
    m_shown = lookUpSearch(m_rows, text);
    rebuildTable();
}

// Groups the rows and gives each group its own table, with all tables writing into the one
// m_choices; it is made a child of this widget and so is deleted with it.
LookUpDialogDataTable::LookUpDialogDataTable(LookUpTable table, std::function<void(QString)> onSelected, QWidget *parent)
    : QWidget(parent), m_onSelected(std::move(onSelected)), m_groups(groupRows(table.rows)),
      m_choices(new LookUpChoices)
{
    setObjectName(QStringLiteral("LookUpDialogDataTable"));
    m_choices->setParent(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    // The combined strip makes sense only for several groups. With a single group m_combinedText
    // and m_check are not created, and the table fills the width without a border.
    if (m_groups.size() >= 2) {
        m_combined = new QWidget(this);
        m_combined->setObjectName(QStringLiteral("combinedChoice"));
        m_combined->setFixedSize(500, 40);
        m_combined->setAttribute(Qt::WA_StyledBackground);
        m_combined->setStyleSheet(QStringLiteral("#combinedChoice { border: 1px solid #9E9E9E; border-radius: 8px; }"));
        auto *row = new QHBoxLayout(m_combined);
        row->setContentsMargins(12, 0, 12, 0);
        m_combinedText = new QLabel(m_combined);
        QFont font = m_combinedText->font();
        font.setPixelSize(20);
        font.setWeight(QFont::Medium);
        m_combinedText->setFont(font);
        row->addWidget(m_combinedText, 1);
        m_check = new widgets::GlyphIcon(widgets::materialIcon(QStringLiteral("check_circle")), 24,
                                         QColor::fromRgba(0xFF4CAF50), m_combined);
        row->addWidget(m_check);
        layout->addWidget(m_combined, 0, Qt::AlignHCenter);
    }
    auto *tables = new QHBoxLayout;
    for (const auto &[group, rows] : m_groups) {
        auto *single = new BuildSingleTable(rows, columnsOfGroup(table.columns, group), m_groups.size() == 1, group,
                                            m_choices, this);
        tables->addWidget(single, 1);
        m_tables.push_back(single);
    }
    layout->addLayout(tables, 1);
    m_buttons = new QWidget(this);
    auto *buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->addStretch(1);
    layout->addWidget(m_buttons);
    connect(m_choices, &LookUpChoices::changed, this, &LookUpDialogDataTable::rebuildChoices);
    // Called by hand for the starting state, which no signal announces; it also picks up a value
    // set before the connection was made. It needs m_buttons and its layout in place.
    rebuildChoices();
}

// Tests for the presence of each group's key, not for text in its value; with no groups at all the
// answer is true.
bool LookUpDialogDataTable::allChosen() const
{
    for (const auto &[group, rows] : m_groups)
        if (!m_choices->values().count(group))
            return false;
    return true;
}

void LookUpDialogDataTable::rebuildChoices()
{
    const bool complete = allChosen();
    // m_check is created together with m_combinedText, so this one test covers both.
    if (m_combinedText) {
        m_combinedText->setText(getCombinedString(m_choices->values()));
        m_check->setVisible(complete);
    }
    delete m_ok;
    delete m_cancel;
    // Whether Ok does anything is settled when it is built: while a group lacks a value it gets an
    // empty callback, and the next change builds it anew.
    m_ok = new widgets::TextButton(widgets::ButtonType::primary, QStringLiteral("Ok"),
                                   complete ? widgets::Callback([this] { close(true); }) : widgets::Callback(), m_buttons);
    m_cancel = new widgets::TextButton(widgets::ButtonType::secondary, QStringLiteral("Cancel"), [this] { close(false); },
                                       m_buttons);
    m_buttons->layout()->addWidget(m_ok);
    m_buttons->layout()->addWidget(m_cancel);
}

void LookUpDialogDataTable::close(bool ok)
{
    // Read first, because clear() below empties the values it is made from.
    const QString combined = getCombinedString(m_choices->values());
    // onSelected runs the caller's code, which may delete this widget; after that no member can be
    // touched, so the guard is tested before going on.
    QPointer<LookUpDialogDataTable> self(this);
    if (ok && m_onSelected)
        m_onSelected(combined);
    if (!self)
        return;
    m_choices->clear();
    // Looks upwards for the nearest enclosing QDialog, so the widget needs no pointer to
    // LookUpDialog; outside a dialog nothing is closed.
    for (QWidget *widget = parentWidget(); widget; widget = widget->parentWidget())
        if (auto *dialog = qobject_cast<QDialog *>(widget)) {
            dialog->done(ok ? QDialog::Accepted : QDialog::Rejected);
            return;
        }
}

namespace {

// Shared by the waiting coroutine and the detached call, so an answer that arrives after the wait
// has ended still has somewhere to go. An unset answer means that none came, which differs from an
// empty one.
struct PendingAnswer {
    std::optional<QString> answer;
    QPointer<QTimer> timer;
};

QCoro::Task<void> deliverAnswer(QCoro::Task<QString> call, std::shared_ptr<PendingAnswer> pending)
{
    const QString answer = co_await std::move(call);
    pending->answer = answer;
    // Restarting the timer with 0 makes timeout fire on a following turn of the event loop, so one
    // signal wakes the waiter for both an answer and the time limit. The pointer is null once the
    // waiter's timer is deleted.
    if (pending->timer)
        pending->timer->start(0);
}

} // namespace

// Gives one of three results: the invalid-request text when nothing could be sent, an empty string
// when the time ran out, or else the hook's answer.
QCoro::Task<QString> getHookURLResponse(miravolt_api::ExtensionConfiguration configuration,
                                        meta::Record record, std::chrono::milliseconds timeout)
{
    const auto &services = api::sessionStore().model().servicesSession();
    const miravolt_api::ObjectKey &key = record.recordKey().objectKey();
    // Without a signed-in profile or with a key of 0 or less, no call is made and the caller gets
    // the fixed text at once.
    if (!services || !services->profile() || key.int32value() <= 0)
        co_return invalidLookUpRequestText;
    const nlohmann::ordered_json body =
        lookUpRequestBody(services->profile()->username, key.int32value(),
                          extractCurrentValues(record.changes(), record.fields()), extractValues(record.fields()));
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(body.dump())).object();
    auto pending = std::make_shared<PendingAnswer>();
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    pending->timer = timer;
    // Must come before the call: an answer that is there at once sets the timer to 0, and starting
    // it afterwards would stretch the wait to the full limit. With a limit of 5000 ms and an
    // answer after 300 ms, the wait ends at about 300 ms.
    timer->start(timeout);
    shell::runDetached(deliverAnswer(api::callHookURL(QString::fromStdString(configuration.hookurl()), json), pending));
    co_await qCoro(timer, &QTimer::timeout);
    timer->deleteLater();
    if (!pending->answer) {
        meta::consolePrint("The look-up hook did not answer in time.");
        co_return QString();
    }
    co_return QString(*pending->answer);
}

LookUpDialog::LookUpDialog(LookUpDialogOptions options, QWidget *parent)
    : QDialog(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("LookUpDialog"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    // Sized from the parent's screen, then the primary screen, then a fixed 1280 by 800 when there
    // is no screen at all.
    const QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    resize(sizeFor(screen ? screen->availableSize() : QSize(1280, 800)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The title bar: the hook's description in the primary colour, the close button only.
    m_titleBar = primaryTitleBar(QStringLiteral("lookUpTitleBar"), 56, this);
    // Relies on primaryTitleBar installing a QHBoxLayout; the cast is unchecked.
    auto *row = static_cast<QHBoxLayout *>(m_titleBar->layout());
    m_title = new QLabel(QString::fromStdString(m_options.extensionConfiguration.hookdescription()), m_titleBar);
    m_title->setObjectName(QStringLiteral("lookUpTitle"));
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(titlePalette);
    QFont font = m_title->font();
    // The 18 pixels grow with the capped text scale and are rounded: a capped scale of 1.25 gives
    // 22.5, so 23.
    font.setPixelSize(int(std::lround(18 * cappedTextScale(clientTextScale()))));
    font.setWeight(QFont::Medium);
    m_title->setFont(font);
    row->addWidget(m_title, 1);
    auto *close = new widgets::CloseButtonWidget(m_titleBar);
    // The dialog closes itself; its close never reaches a desktop tab.
    close->disconnect();
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    layout->addWidget(m_titleBar);
    m_body = new QWidget(this);
    m_body->setLayout(new QVBoxLayout);
    m_body->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body, 1);
    // Comes last because the request puts its loading message into m_body right away.
    refresh();
}

QSize LookUpDialog::sizeFor(const QSize &available)
{
    return {int(std::lround(available.width() * widthShare)), int(std::lround(available.height() * heightShare))};
}

LookUpDialogOptions LookUpDialog::optionsFor(const meta::FieldState &fieldState,
                                             miravolt_api::ExtensionConfiguration configuration,
                                             std::function<void(QString)> onSelected)
{
    LookUpDialogOptions options;
    options.extensionConfiguration = std::move(configuration);
    options.onSelected = std::move(onSelected);
    // Only the address is kept, so the field state must outlive the options and the dialog using
    // them. The record is read at each request, so a refresh sends the values of that moment.
    const meta::FieldState *state = &fieldState;
    options.record = [state] { return state->record(); };
    return options;
}

// Keeps one answer in the body at a time: the previous widget is deleted before the new one takes
// its place, and the layout's parent owns the new one.
void LookUpDialog::showAnswer(QWidget *view)
{
    delete m_answer;
    m_answer = view;
    m_body->layout()->addWidget(view);
}

LookUpDialogDataTable *LookUpDialog::tables() const
{
    return qobject_cast<LookUpDialogDataTable *>(m_answer);
}

QString LookUpDialog::answerText() const
{
    const auto *label = qobject_cast<QLabel *>(m_answer);
    // The name check keeps a label that serves another purpose from being read as the hook's
    // answer.
    return label && label->objectName() == QStringLiteral("lookUpAnswerText") ? label->text() : QString();
}

void LookUpDialog::refresh()
{
    shell::runDetached(request());
}

QCoro::Task<void> LookUpDialog::request()
{
    // Numbers the requests so that only the newest may show its answer. If F5 is pressed while
    // request 1 waits, m_generation becomes 2, and answer 1 no longer matches and is dropped.
    const int generation = ++m_generation;
    ++m_requests;
    // Tables already on screen stay usable during a refresh; the loading message replaces only a
    // text or an empty body.
    if (!m_answer || !tables()) {
        widgets::StatusMessageOptions loading;
        loading.color = widgets::MiravoltTheme::of(this).focusedTextColor();
        loading.backgroundColor = RowColorTheme::current().darkMode ? QColor::fromRgba(0x73000000)
                                                                    : QColor::fromRgba(0xFFEEEEEE);
        QWidget *message = widgets::statusMessage(QStringLiteral("Loading ..."), loading, m_body);
        message->setObjectName(QStringLiteral("lookUpLoading"));
        showAnswer(message);
    }
    // Taken before the await, as the dialog may be destroyed during it; self has to be tested
    // before m_generation or any other member is read.
    QPointer<LookUpDialog> self(this);
    // Stays as it is when the options carry no record function, so the dialog then shows the
    // invalid-request text without calling the hook.
    QString body = invalidLookUpRequestText;
    if (m_options.record) {
        const meta::Record record = m_options.record();
        QCoro::Task<QString> call = getHookURLResponse(m_options.extensionConfiguration, record, m_options.timeout);
        body = co_await std::move(call);
    }
    // A closed dialog drops a late answer; a newer request wins over an older one.
    if (!self || generation != m_generation)
        co_return;
    // The invalid-request text did not come from the hook, so it is shown as it stands and not
    // parsed.
    LookUpAnswer answer = body == invalidLookUpRequestText ? LookUpAnswer{std::nullopt, body} : readLookUpAnswer(body);
    if (answer.table) {
        auto *view = new LookUpDialogDataTable(std::move(*answer.table), m_options.onSelected, m_body);
        showAnswer(view);
        co_return;
    }
    auto *text = new QLabel(answer.text, m_body);
    text->setObjectName(QStringLiteral("lookUpAnswerText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    showAnswer(text);
}

void LookUpDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        refresh();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LookUpDialog::mousePressEvent(QMouseEvent *event)
{
    // The event's position and the body's geometry are both in the dialog's coordinates, so no
    // mapping is needed. Presses that a child widget accepts do not arrive here.
    if (event->button() == Qt::LeftButton && m_body->geometry().contains(event->position().toPoint()))
        m_pullStart = event->position().toPoint();
    QDialog::mousePressEvent(event);
}

void LookUpDialog::mouseMoveEvent(QMouseEvent *event)
{
    // A downward drag at the top of the answer pulls a refresh.
    if (m_pullStart && event->position().toPoint().y() - m_pullStart->y() > 80) {
        // Cleared first, so one drag asks once: after a press at y 200 the move to 281 refreshes,
        // 280 does not, and later moves find no start.
        m_pullStart.reset();
        refresh();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

} // namespace lists

#include "moc_look_up_dialog.cpp"
