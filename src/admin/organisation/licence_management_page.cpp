/*
 * Shows an organisation's users as a table and turns clicks into calls on the shared state object,
 * which owns the data, the filters and the selection. The widgets hold no truth of their own: a
 * handler asks the state for a change, and its changed signal makes the page rebuild the table
 * options, the bar actions' visibility and the choice between table and loading view. Cells are
 * built on demand from the state's filtered list. The constructor has to create the list and the
 * table before it joins them, and callbacks hold the page through a QPointer because they may run
 * after it is gone.
 */
#include "admin/organisation/licence_management_page.h"

#include "admin/link_template_page_parts.h"

#include "lists/datatable/custom_data_table.h"
#include "lists/refreshable_object_list.h"
#include "lists/refreshable_object_list_loading.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace admin {

namespace {

using lists::datatable::CustomDataTable;
using lists::datatable::CustomDataTableOptions;
using lists::datatable::TableCell;
using lists::datatable::TableColumnBuilder;

// The values double as positions in the header list of rebuildTable(), so the two must keep the
// same order.
enum UserColumn { UserNameColumn, OrganisationColumn, RoleColumn, EnabledColumn };

// QColor ignores the alpha byte of a plain integer, so this is opaque with red 51, green 117 and
// blue 204.
const QColor enabledBoxColour(0xFF3375CC);

// The alpha is written too, so a translucent theme colour keeps its opacity in the style sheet:
// opaque black gives "color: #ff000000;".
QString colourRule(const QColor &colour)
{
    return QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb));
}

// The text of a disabled user takes the theme's blurred colour, which greys out the row without
// disabling its widgets.
QLabel *rowText(const QString &text, bool disabled, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(14);
    label->setFont(font);
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    label->setStyleSheet(colourRule(disabled ? theme.blurredTextColor() : theme.focusedTextColor()));
    return label;
}

// Maps the filter to the three box states: no filter is the mixed state, true is checked and false
// is unchecked.
Qt::CheckState headerState(std::optional<bool> filter)
{
    if (!filter)
        return Qt::PartiallyChecked;
    return *filter ? Qt::Checked : Qt::Unchecked;
}

} // namespace

// The state is a child of the page and is created first, because every later step reads it. The
// scope is given a builder instead of a finished widget, and the builder stores the list in
// m_list; the page then fills that list with two stacked layers, the table and the loading view.
LicenceManagementPage::LicenceManagementPage(OrganisationAdminServices services, QWidget *parent)
    : QWidget(parent), m_state(new LicenceManagementState(std::move(services), this))
{
    setObjectName(QStringLiteral("LicenceManagementPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    QPointer<LicenceManagementPage> self(this);
    auto *scope = new widgets::NotificationScope({.builder = [self](QWidget *parent) -> QWidget * {
        auto *list = new lists::RefreshableObjectList(
            [self]() -> QCoro::Task<void> {
                // If the page is gone the refresh simply completes. Nothing of the page is touched
                // after the await, so it may also be destroyed while the reload runs.
                if (self)
                    co_await self->m_state->reload();
            },
            parent);
        list->setObjectName(QStringLiteral("organisationUsersList"));
        if (self)
            self->m_list = list;
        return list;
    }});
    // The first call creates m_table, which must exist before it is added to the column below. It
    // has no parent until then.
    rebuildTable();
    // The tri-state box of the Enabled column heads the table: the table's headings are
    // painted text.
    auto *content = new QWidget;
    auto *layers = new QStackedLayout(content);
    auto *tableView = new QWidget(content);
    auto *column = new QVBoxLayout(tableView);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(enabledHeader(tableView));
    column->addWidget(m_table, 1);
    // The order of adding matters: the table becomes layer 0 and the loading view layer 1, and
    // showLoadingWhileReloading() selects them by these numbers.
    layers->addWidget(tableView);
    // While a full reload waits for the server the table gives way to the loading view.
    m_loading = new lists::RefreshableObjectListLoading(nullptr, {}, content);
    m_loading->setObjectName(QStringLiteral("organisationUsersLoading"));
    layers->addWidget(m_loading);
    m_layers = layers;
    // m_list is used without a check, so the scope must have run its builder by now.
    m_list->setContent(content);

    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    auto *scaffold = new widgets::ViewScaffold(
        {.title = linkTemplateAppBarTitle(QStringLiteral("Organisation Users")),
         .actions = [self](QWidget *context) -> QList<QWidget *> {
             if (!self)
                 return {};
             // Read when the bar builds its actions, so the icons take the mode in force at that
             // moment.
             const QColor iconColour = widgets::workstationMode().value() ? QColor(Qt::black) : QColor(Qt::white);
             auto *filter = new QLineEdit(context);
             filter->setObjectName(QStringLiteral("filterItems"));
             filter->setPlaceholderText(QStringLiteral("Filter items"));
             filter->setMaximumWidth(250);
             filter->setClearButtonEnabled(true);
             connect(filter, &QLineEdit::textChanged, self, [self](const QString &text) {
                 if (self)
                     self->m_state->setTextFilter(text);
             });
             // Turns a route function into a click handler, so both buttons share the same reload
             // and open steps. A route must take the parent widget and return a task to fit.
             const auto open = [self](QCoro::Task<void> (*route)(QWidget *)) {
                 return [self, route] {
                     if (!self)
                         return;
                     // The list reloads when a page opens, without waiting for it to close.
                     shell::runDetached(self->m_state->reload());
                     // Both tasks run detached: the click handler returns without waiting for the
                     // page it opens.
                     shell::runDetached(route(self));
                 };
             };
             auto *grant = new widgets::IconButton(widgets::materialIcon(QStringLiteral("supervised_user_circle")),
                                                   iconColour, QStringLiteral("Grant a user access to your organisation"),
                                                   open(&shell::Routes::showGrantUserAccessToOrganisationPage), 24,
                                                   context);
             grant->setObjectName(QStringLiteral("grantUserAccessButton"));
             auto *add = new widgets::IconButton(widgets::materialIcon(QStringLiteral("person_add")), iconColour,
                                                 QStringLiteral("New Miravolt Account"),
                                                 open(&shell::Routes::showNewMiravoltAccountPage), 24, context);
             add->setObjectName(QStringLiteral("newMiravoltAccountButton"));
             // Kept so that refreshActions() can show or hide them. If the bar builds its actions
             // again, these point to the newest set.
             self->m_filter = filter;
             self->m_grant = grant;
             self->m_newAccount = add;
             return {filter, grant, add};
         },
         .appBarColor = theme.newAppbarBackgroundColor(),
         .body = scope},
        this);
    layout->addWidget(scaffold);

    // One signal covers every kind of change, so each part is brought up to date from the state
    // without asking what changed.
    connect(m_state, &LicenceManagementState::changed, this, [this] {
        rebuildTable();
        refreshActions();
        showLoadingWhileReloading();
    });
    // No changed signal has been handled yet, so the first appearance is set by hand. The table
    // needs no such call, as it was built above from the same state.
    refreshActions();
    showLoadingWhileReloading();
    // The list's own first refresh, after the first frame, is the first full reload.
}

void LicenceManagementPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first show is left out because the list does that load itself. Spontaneous events come
    // from the window system, for example when a minimised window is restored, and these do not
    // reload either.
    if (m_shownBefore && !event->spontaneous())
        shell::runDetached(m_state->reload());
    m_shownBefore = true;
}

// Null pointers are skipped, as the actions do not exist until the bar has built them. The casts
// give the braced list a single element type.
void LicenceManagementPage::refreshActions()
{
    const bool visible = m_state->appBarActionsVisible();
    for (QWidget *action : {static_cast<QWidget *>(m_filter), static_cast<QWidget *>(m_grant),
                            static_cast<QWidget *>(m_newAccount)})
        if (action)
            action->setVisible(visible);
}

// Layer 0 is the table and layer 1 the loading view, in the order the constructor added them.
// Without loaded users the loading view shows.
void LicenceManagementPage::showLoadingWhileReloading()
{
    m_layers->setCurrentIndex(m_state->loadedUsers() ? 0 : 1);
}

QCheckBox *LicenceManagementPage::enabledHeaderBox() const
{
    return m_enabledFilter;
}

// Describes the whole table afresh from the state. The first call creates the widget; later calls
// pass new options to the same widget, so the layout that holds it and pointers given out by
// table() stay valid.
void LicenceManagementPage::rebuildTable()
{
    CustomDataTableOptions options;
    const QStringList headers{QStringLiteral("User"), QStringLiteral("Organisation"), QStringLiteral("Role"),
                              QStringLiteral("Enabled")};
    for (int c = 0; c < headers.size(); ++c) {
        TableColumnBuilder builder;
        builder.header = TableCell(headers[c]);
        builder.columnName = headers[c];
        if (c == UserNameColumn) {
            // Only the user column gets a set width; the role column gets just a minimum, and the
            // other two keep the builder's defaults.
            builder.columnWidth = 475;
            builder.minWidth = 300;
        } else if (c == RoleColumn) {
            builder.minWidth = 200;
        }
        // The list is read when a cell is asked for, not when the options are made, so a cell
        // shows the state's current content.
        builder.cellBuilder = [this, c](int item, bool) {
            const std::vector<api::User> &users = m_state->shownUsers();
            // The list may have shrunk since rowCount was set. With 3 users shown, a request for
            // row 5 gives an empty cell instead of reading past the end.
            if (item < 0 || std::size_t(item) >= users.size())
                return TableCell();
            // A copy, because the widget lambda below keeps it and may run after the state has
            // replaced its list.
            const api::User user = users[std::size_t(item)];
            // The cell's text sizes the column; the widget shows it.
            QString measured;
            // The longer of the two names decides the width, since userCell() stacks them. Length
            // is counted in bytes: a username of 15 beats a display name of 7, and a tie takes the
            // display name. The leading letters add width beyond the name, where the icon goes.
            // The role and enabled columns measure a fixed text, so their width does not depend on
            // the user.
            if (c == UserNameColumn)
                measured = QStringLiteral("wwwww ") + QString::fromStdString(
                    user.username.size() > user.displayName.size() ? user.username : user.displayName);
            else if (c == OrganisationColumn)
                measured = QString::fromStdString(user.organisationName);
            else if (c == RoleColumn)
                measured = QStringLiteral("User without access wwww");
            else
                measured = QStringLiteral("ww Enabled");
            TableCell cell(measured);
            cell.widget = [this, c, user](QWidget *parent) -> QWidget * {
                switch (c) {
                case UserNameColumn:
                    return userCell(user, parent);
                case RoleColumn:
                    return roleCell(user, parent);
                case EnabledColumn:
                    return enabledCell(user, parent);
                // The organisation column lands here, the one column whose cell is plain text.
                default: {
                    QLabel *label = rowText(QString::fromStdString(user.organisationName), user.disabled, parent);
                    label->setContentsMargins(CustomDataTable::cellPadding, 0, CustomDataTable::cellPadding, 0);
                    return label;
                }
                }
            };
            return cell;
        };
        options.columns.push_back(std::move(builder));
    }
    // Counts the filtered users, the same list the cell builder indexes, so row numbers mean the
    // same in both.
    options.rowCount = int(m_state->shownUsers().size());
    // Two lines of the user cell and the drop-down.
    options.dataRowHeight = 52;
    // The selection lives in the state and is asked for by row, so replacing the options does not
    // lose it.
    options.isRowSelected = [this](int item) { return m_state->isRowSelected(item); };
    options.onRowSelected = [this](int item) { m_state->changeSelectedRow(item); };
    // A refresh must follow the new options here, while a new table takes them in its constructor.
    if (m_table) {
        m_table->setOptions(std::move(options));
        m_table->refresh();
        return;
    }
    m_table = new CustomDataTable(std::move(options));
    m_table->setObjectName(QStringLiteral("organisationUsersTable"));
}

// Two independent facts shape the icon: being an agent picks the glyph, and being disabled picks
// the colour and adds the tooltip. A disabled agent therefore keeps the agent glyph in the
// disabled colour.
QWidget *LicenceManagementPage::userCell(const api::User &user, QWidget *parent) const
{
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    auto *cell = new QWidget(parent);
    cell->setObjectName(QStringLiteral("userCell"));
    cell->setProperty("userId", QString::fromStdString(user.id));
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(CustomDataTable::cellPadding, 2, CustomDataTable::cellPadding, 2);
    auto *icon = new QLabel(cell);
    icon->setObjectName(QStringLiteral("userIcon"));
    const bool agent = m_state->isAgent(user);
    icon->setProperty("agent", agent);
    const QColor colour = user.disabled ? theme.disabledColor() : QColor(0x42, 0xA5, 0xF5);
    icon->setPixmap(widgets::glyphPixmap(widgets::fontAwesomeGlyph(agent ? 0xF508 : 0xF2BD), 26, colour));
    if (user.disabled)
        icon->setToolTip(QStringLiteral("Disabled"));
    row->addWidget(icon);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(0);
    QLabel *name = rowText(QString::fromStdString(user.displayName), user.disabled, cell);
    name->setObjectName(QStringLiteral("userDisplayName"));
    lines->addWidget(name);
    // Not made with rowText(), because the username is blurred for enabled users too and keeps the
    // label's default size.
    auto *username = new QLabel(QString::fromStdString(user.username), cell);
    username->setObjectName(QStringLiteral("userName"));
    QFont font = username->font();
    font.setWeight(QFont::DemiBold);
    username->setFont(font);
    username->setStyleSheet(colourRule(theme.blurredTextColor()));
    lines->addWidget(username);
    row->addLayout(lines, 1);
    return cell;
}

// Gives one of three cells: plain text when the state shows no role control, a drop-down of the
// modifiable roles when the role can be changed, or a drop-down holding just the current role.
QWidget *LicenceManagementPage::roleCell(const api::User &user, QWidget *parent)
{
    if (!m_state->showsRoleControl(user)) {
        QLabel *label = rowText(QStringLiteral("Miravolt Staff"), user.disabled, parent);
        label->setObjectName(QStringLiteral("staffRole"));
        label->setContentsMargins(CustomDataTable::cellPadding, 0, CustomDataTable::cellPadding, 0);
        return label;
    }
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("roleDropDown"));
    box->setProperty("userId", QString::fromStdString(user.id));
    box->setPlaceholderText(QStringLiteral("Tap to select"));
    box->setFrame(false);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->setMinimumWidth(170);
    if (m_state->canChangeRole(user)) {
        for (api::Role role : api::modifiableRoles())
            box->addItem(m_state->roleText(role), api::roleIndex(role));
        // findData() gives -1 when the user's role is not among the modifiable ones. The box then
        // has no selection and shows its placeholder "Tap to select".
        box->setCurrentIndex(box->findData(api::roleIndex(user.role)));
        QPointer<LicenceManagementPage> self(this);
        const QString id = QString::fromStdString(user.id);
        // activated is emitted for a choice by the user and not for setCurrentIndex(), so building
        // the cell sends nothing. It also fires when the current entry is chosen again. The item
        // data carries the role's index, which parseRole() turns back into a role; the row's
        // position in the list plays no part.
        connect(box, &QComboBox::activated, this, [self, box, id](int index) {
            if (self)
                shell::runDetached(self->m_state->setRole(id, api::parseRole(box->itemData(index).toInt())));
        });
    } else {
        // Only the current role, which cannot be changed.
        box->addItem(m_state->roleText(user.role), api::roleIndex(user.role));
        box->setCurrentIndex(0);
    }
    return box;
}

// The box stays clickable even when the user cannot be changed. Colour and cursor mark that case,
// and the click handler undoes the tick without sending anything.
QWidget *LicenceManagementPage::enabledCell(const api::User &user, QWidget *parent)
{
    auto *box = new QCheckBox(parent);
    box->setObjectName(QStringLiteral("enabledBox"));
    box->setProperty("userId", QString::fromStdString(user.id));
    box->setChecked(!user.disabled);
    const bool changeable = m_state->canChangeEnabled(user);
    box->setCursor(changeable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const QColor active = changeable ? enabledBoxColour : widgets::MiravoltTheme::of(parent).blurredTextColor();
    QPalette palette = box->palette();
    palette.setColor(QPalette::Highlight, active);
    palette.setColor(QPalette::Base, Qt::white);
    box->setPalette(palette);
    box->setProperty("muted", !changeable);
    QPointer<LicenceManagementPage> self(this);
    const QString id = QString::fromStdString(user.id);
    const bool shown = !user.disabled;
    // checked is the value after the click. For an enabled user shown is true and a click delivers
    // false: the box is set back to checked, and setEnabled() is asked for false. setChecked()
    // does not emit clicked, so the handler does not call itself.
    connect(box, &QCheckBox::clicked, this, [self, box, id, changeable, shown](bool checked) {
        // The box shows the loaded state until the reload says otherwise.
        box->setChecked(shown);
        if (self && changeable)
            shell::runDetached(self->m_state->setEnabled(id, checked));
    });
    return box;
}

// Made once by the constructor and kept while the table's options are replaced, so it follows the
// filter through its own connection to the changed signal.
QWidget *LicenceManagementPage::enabledHeader(QWidget *parent)
{
    auto *cell = new QWidget(parent);
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(CustomDataTable::cellPadding, 6, CustomDataTable::cellPadding, 0);
    auto *box = new QCheckBox(cell);
    box->setObjectName(QStringLiteral("enabledFilterBox"));
    box->setTristate(true);
    box->setCheckState(headerState(m_state->enabledFilter()));
    m_enabledFilter = box;
    box->setCursor(Qt::PointingHandCursor);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Highlight, enabledBoxColour);
    box->setPalette(palette);
    QPointer<LicenceManagementPage> self(this);
    // By now the box has already moved on in its own order, from checked to unchecked for example,
    // where the state goes to mixed. The state's value is the one that counts, and the changed
    // handler below writes it back to the box.
    connect(box, &QCheckBox::clicked, this, [self] {
        if (self)
            self->m_state->tapEnabledFilter();
    });
    // The state's order (checked, mixed, unchecked) is not the box's own.
    connect(m_state, &LicenceManagementState::changed, box, [self, box] {
        if (self)
            box->setCheckState(headerState(self->m_state->enabledFilter()));
    });
    row->addWidget(box);
    row->addWidget(new QLabel(QStringLiteral("Enabled"), cell));
    row->addStretch(1);
    return cell;
}

} // namespace admin

#include "moc_licence_management_page.cpp"
