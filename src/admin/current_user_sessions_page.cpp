/*
 * Lists the sessions held by the state object in a table and lets the user end one of them. Each
 * change signalled by the state leads to rebuildTable, which gives the table new options; the
 * cells are then made from a row number that is looked up in the state at that moment. The refresh
 * button and the list both call the state's refresh, and the answer comes back through the same
 * signal. A press on a row's button runs through logoutPressed and the confirmation dialog before
 * the state is asked to end the session.
 */
#include "admin/current_user_sessions_page.h"

#include "admin/link_template_page_parts.h"

#include "lists/datatable/custom_data_table.h"
#include "lists/refreshable_object_list.h"
#include "shell/start_up.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/legacy_buttons.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/navigator.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/theme/miravolt_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace admin {

namespace {

using lists::datatable::CustomDataTable;
using lists::datatable::CustomDataTableOptions;
using lists::datatable::TableCell;
using lists::datatable::TableColumnBuilder;

// The order must match sessionHeaders, because a header's index is used as the column number:
// index 3 is both "Device ID" and DeviceColumn.
enum SessionColumn { UserColumn, ApplicationColumn, DatabaseColumn, DeviceColumn, LogoutColumn };

const QStringList &sessionHeaders()
{
    // Built once and shared. The blank last entry gives the button column a header without visible
    // text, and it serves as that column's name too.
    static const QStringList headers{QStringLiteral("User"), QStringLiteral("Application"),
                                     QStringLiteral("Database"), QStringLiteral("Device ID"),
                                     QStringLiteral("     ")};
    return headers;
}

QColor blackAt(double opacity)
{
    QColor colour(Qt::black);
    colour.setAlphaF(float(opacity));
    return colour;
}

// The confirmation dialog's panel: the title over "Cancel" and "OK".
QWidget *logoutDialogPanel(const std::function<void()> &cancel, const std::function<void()> &confirm, QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("logoutSessionDialog"));
    // A plain QWidget paints no background of its own, so what lies behind the dialog would show
    // through.
    panel->setAutoFillBackground(true);
    panel->setMinimumWidth(320);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 20, 24, 8);
    auto *title = new QLabel(QStringLiteral("Logout this session?"), panel);
    title->setObjectName(QStringLiteral("logoutSessionDialogTitle"));
    QFont font = title->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Normal);
    title->setFont(font);
    column->addWidget(title);
    column->addSpacing(16);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(new widgets::BuildButton(QStringLiteral("Cancel"), cancel, QString(), panel));
    buttons->addWidget(new widgets::BuildButton(QStringLiteral("OK"), confirm, QString(), panel));
    column->addLayout(buttons);
    return panel;
}

} // namespace

CurrentUserSessionsPage::CurrentUserSessionsPage(UserSessionsServices services, QWidget *parent)
    : QWidget(parent), m_state(new CurrentUserSessionsState(std::move(services), this))
{
    setObjectName(QStringLiteral("CurrentUserSessionsPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The callbacks below are kept by other widgets; the guard turns null when the page is
    // destroyed, and they then do nothing.
    QPointer<CurrentUserSessionsPage> self(this);
    auto *scope = new widgets::NotificationScope({.builder = [self](QWidget *parent) -> QWidget * {
        auto *list = new lists::RefreshableObjectList(
            [self]() -> QCoro::Task<void> {
                if (self)
                    co_await self->m_state->refresh();
            },
            parent);
        list->setObjectName(QStringLiteral("userSessionsList"));
        if (self)
            self->m_list = list;
        return list;
    }});
    // The table has to exist before it is handed to the list, and m_list is set by the scope's
    // builder above, so these steps cannot move up.
    rebuildTable();
    m_list->setContent(m_table);

    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    auto *scaffold = new widgets::ViewScaffold(
        {.title = linkTemplateAppBarTitle(QStringLiteral("Current User Sessions")),
         .actions = [self](QWidget *context) -> QList<QWidget *> {
             auto *refresh = new widgets::IconButton(widgets::materialIcon(QStringLiteral("refresh")), Qt::black,
                                                     QStringLiteral("Refresh"),
                                                     [self] {
                                                         if (self)
                                                             shell::runDetached(self->m_state->refresh());
                                                     },
                                                     23, context);
             refresh->setObjectName(QStringLiteral("refreshButton"));
             // Visibility is set here for the moment the button is made and again on each change
             // of the state. The handler below tests m_refresh because it may run while there is
             // no button.
             if (self) {
                 self->m_refresh = refresh;
                 refresh->setVisible(self->m_state->refreshButtonVisible());
             }
             return {refresh};
         },
         .appBarColor = theme.newAppbarBackgroundColor(),
         .body = scope},
        this);
    layout->addWidget(scaffold);

    // Connected before the first load is started, so that a change signalled by that load already
    // rebuilds the table.
    connect(m_state, &CurrentUserSessionsState::changed, this, [this] {
        rebuildTable();
        if (m_refresh)
            m_refresh->setVisible(m_state->refreshButtonVisible());
    });
    // The page loads when it starts; the list loads once more when it is first shown.
    shell::runDetached(m_state->refresh());
}

QString CurrentUserSessionsPage::cellText(int row, int column) const
{
    const UserSessions &sessions = m_state->sessions();
    // Row numbers are kept in cell builders and buttons and may be stale after a reload: with
    // three sessions, row 3 gives an empty text instead of reading past the end.
    if (row < 0 || std::size_t(row) >= sessions.size())
        return {};
    const api::SessionTokenInfo &session = *sessions[std::size_t(row)];
    switch (column) {
    case UserColumn:
        return sessionUserTitle(session, m_state->isOwnSession(row));
    case ApplicationColumn:
        return QString::fromStdString(session.applicationDescription);
    case DatabaseColumn:
        return sessionDatabaseText(session);
    case DeviceColumn:
        return QString::fromStdString(session.deviceId);
    // The button column has no text and ends here, as does an unknown column number.
    default:
        return {};
    }
}

// The first call creates the table; later calls replace the options of that same table, so the
// pointer given to the list and returned by table() stays valid.
void CurrentUserSessionsPage::rebuildTable()
{
    CustomDataTableOptions options;
    const QStringList &headers = sessionHeaders();
    for (int c = 0; c < headers.size(); ++c) {
        TableColumnBuilder builder;
        builder.header = TableCell(headers[c]);
        builder.columnName = headers[c];
        // The column number is captured by value since the loop moves on, while the session is not
        // captured at all: the row is resolved when the cell is built.
        builder.cellBuilder = [this, c](int item, bool) {
            TableCell cell(cellText(item, c));
            if (c == UserColumn)
                cell.widget = [this, item](QWidget *parent) { return userCell(item, parent); };
            else if (c == LogoutColumn)
                cell.widget = [this, item](QWidget *parent) { return logoutButton(item, parent); };
            else
                // A label, which the column measures whole: the table's own text cells are cut
                // a few letters short.
                cell.widget = [text = cell.text](QWidget *parent) -> QWidget * {
                    // The text was copied into the closure because the cell it came from is a
                    // local that has gone by the time the widget is made.
                    auto *label = new QLabel(text, parent);
                    label->setObjectName(QStringLiteral("sessionCellText"));
                    label->setContentsMargins(CustomDataTable::cellPadding, 0, CustomDataTable::cellPadding, 0);
                    QFont font = label->font();
                    font.setPixelSize(14);
                    label->setFont(font);
                    return label;
                };
            return cell;
        };
        options.columns.push_back(std::move(builder));
    }
    options.rowCount = int(m_state->sessions().size());
    // The selection is held by the state and only asked for here, so new options carry no
    // selection of their own.
    options.isRowSelected = [this](int item) { return m_state->isRowSelected(item); };
    options.onRowSelected = [this](int item) { m_state->changeSelectedRow(item); };
    if (m_table) {
        // The options go in first, so that the refresh works with the new row count and builders.
        m_table->setOptions(std::move(options));
        m_table->refresh();
        return;
    }
    m_table = new CustomDataTable(std::move(options));
    m_table->setObjectName(QStringLiteral("userSessionsTable"));
}

QWidget *CurrentUserSessionsPage::userCell(int row, QWidget *parent) const
{
    auto *cell = new QWidget(parent);
    auto *column = new QVBoxLayout(cell);
    // The side padding is the one the plain text cells use, which lines the two kinds of cell up.
    column->setContentsMargins(CustomDataTable::cellPadding, 2, CustomDataTable::cellPadding, 2);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto *title = new QLabel(cellText(row, UserColumn), cell);
    title->setObjectName(QStringLiteral("sessionUserTitle"));
    column->addWidget(title);
    const UserSessions &sessions = m_state->sessions();
    // The row is checked again here because the user name is read straight from the sessions, not
    // through cellText; a row out of range gives an empty label.
    auto *username = new QLabel(
        row >= 0 && std::size_t(row) < sessions.size() ? QString::fromStdString(sessions[std::size_t(row)]->username)
                                                         : QString(),
        cell);
    username->setObjectName(QStringLiteral("sessionUsername"));
    QFont font = username->font();
    font.setWeight(QFont::DemiBold);
    username->setFont(font);
    // Muted: black at 45 %.
    username->setStyleSheet(QStringLiteral("color: %1;").arg(blackAt(0.45).name(QColor::HexArgb)));
    column->addWidget(username);
    return cell;
}

QWidget *CurrentUserSessionsPage::logoutButton(int row, QWidget *parent)
{
    const LogoutButtonLook look = logoutButtonLook(m_state->isOwnSession(row));
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("logoutSessionButton"));
    button->setProperty("sessionRow", row);
    // A greyed button is only drawn that way and is not disabled in Qt's sense. Its clicks still
    // arrive, and logoutPressed drops them.
    button->setProperty("greyed", !look.enabled);
    button->setText(QStringLiteral("LOGOUT"));
    button->setToolTip(look.toolTip);
    button->setAutoRaise(true);
    button->setCursor(look.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const QColor colour = look.enabled ? QColor(Qt::black) : blackAt(0.26);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; padding: 4px; }")
                              .arg(colour.name(QColor::HexArgb)));
    QPointer<CurrentUserSessionsPage> self(this);
    // The row number is captured, not the session, so the press is resolved against the sessions
    // listed at that time.
    connect(button, &QToolButton::clicked, this, [self, row] {
        if (self)
            self->logoutPressed(row);
    });
    return button;
}

void CurrentUserSessionsPage::logoutPressed(int row)
{
    const UserSessions &sessions = m_state->sessions();
    // Asks the same rule that set the button's look, so a direct call for the user's own session
    // is refused as well as a click.
    if (row < 0 || std::size_t(row) >= sessions.size() || !logoutButtonLook(m_state->isOwnSession(row)).enabled)
        return;
    shell::runDetached(showLogoutDialog(sessions[std::size_t(row)]));
}

// The session is taken by value and stays in the coroutine's frame, so the answer applies to the
// session that was pressed even if the list is reloaded while the dialog is open.
QCoro::Task<void> CurrentUserSessionsPage::showLogoutDialog(UserSessionPtr session)
{
    QPointer<CurrentUserSessionsPage> self(this);
    widgets::Navigator *navigator = widgets::Navigator::of(this);
    QPointer<widgets::Navigator> guarded(navigator);
    // Shared between this coroutine and the button's closure, since either may be the last to go.
    // It stays false for "Cancel" and for a click outside the dialog, so only "OK" ends a session.
    auto confirmed = std::make_shared<bool>(false);
    const auto close = [guarded] {
        if (guarded)
            guarded->pop();
    };
    QWidget *panel = logoutDialogPanel(close,
                                       [close, confirmed] {
                                           *confirmed = true;
                                           // The flag is set before closing, because closing
                                           // completes the wait below and the flag is read right
                                           // after it.
                                           close();
                                       },
                                       navigator);
    meta::Completion<> closed = navigator->push(panel, {.dialog = true, .barrierDismissible = true});
    co_await closed;
    // The page may have been destroyed while the dialog was open, and its state with it.
    if (!self || !*confirmed)
        co_return;
    co_await self->m_state->endSession(std::move(session));
}

} // namespace admin

#include "moc_current_user_sessions_page.cpp"
