/*
 * Draws the permission tables from SecurityPageState and keeps no permission data of its own. A
 * choice in a drop-down goes to the state's choose(), and the state's changed signal makes
 * SecurityPage refill both tables, replacing their items and drop-downs. Search works the same
 * way: the buttons and the filter box only tell the state, and rebuild() shows what it answers.
 * Both sides are one class, told apart by the group flag passed with nearly every call to the
 * state.
 */
#include "admin/security/security_page.h"

#include "admin/security/security_page_state.h"
#include "lists/row_colors.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "pages/dedicated_views.h"
#include "pages/page_record_controller.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/notifications/notification_scope.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace admin {

namespace {

// The starting width in grid mode, where the user can drag the column; otherwise the fixed width.
constexpr int permissionColumnWidth = 150;
constexpr int gridRowHeight = 30;

QString captionOf(bool groups)
{
    return groups ? QStringLiteral("Group") : QStringLiteral("User");
}

} // namespace

SecurityDataGridView::SecurityDataGridView(SecurityPageState *state, bool isGroupGridView, bool gridMode, QWidget *parent)
    : QWidget(parent), m_state(state), m_groups(isGroupGridView), m_grid(gridMode)
{
    setObjectName(isGroupGridView ? QStringLiteral("SecurityGroupTable") : QStringLiteral("SecurityUserTable"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    // The name column's header: its caption with the search control.
    auto *header = new QWidget(this);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 0, 0, 0);
    // The caption itself is the table's first heading; the search control stands above it.
    headerLayout->addStretch(1);
    // This button and "Cancel" call the same toggle; rebuild() shows one or the other, so each
    // press reverses the last.
    m_searchButton = new widgets::IconButton(widgets::materialIcon(QStringLiteral("search")), Qt::black,
                                             QStringLiteral("Filter ") + captionOf(m_groups),
                                             [this] { m_state->toggleSearch(m_groups); }, 20, header);
    headerLayout->addWidget(m_searchButton);
    m_searchRow = new QWidget(header);
    auto *searchLayout = new QHBoxLayout(m_searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    m_filter = new QLineEdit(m_searchRow);
    m_filter->setPlaceholderText(QStringLiteral("Filter ") + captionOf(m_groups));
    // textEdited fires only for the user's typing. With textChanged, the setText() in rebuild()
    // would be sent back to the state as a new filter.
    connect(m_filter, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_state->setFilterText(m_groups, text.toStdString()); });
    searchLayout->addWidget(m_filter, 5);
    searchLayout->addWidget(new widgets::IconButton(widgets::materialIcon(QStringLiteral("cancel")), Qt::black,
                                                    QStringLiteral("Cancel"),
                                                    [this] { m_state->toggleSearch(m_groups); }, 20, m_searchRow));
    headerLayout->addWidget(m_searchRow, 5);
    layout->addWidget(header);

    m_table = new QTableWidget(0, 3, this);
    m_table->setHorizontalHeaderLabels({captionOf(m_groups), QStringLiteral("Assets"), QStringLiteral("Actions")});
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    QHeaderView *columns = m_table->horizontalHeader();
    // The names take what the two permission columns leave.
    columns->setSectionResizeMode(0, QHeaderView::Stretch);
    // A narrow table scrolls rather than cutting the names to nothing.
    columns->setMinimumSectionSize(120);
    if (m_grid)
        columns->setStretchLastSection(false);
    // Columns 1 and 2 are the permissions; column 0 keeps the stretch mode set above.
    for (int c = 1; c < 3; ++c) {
        columns->setSectionResizeMode(c, m_grid ? QHeaderView::Interactive : QHeaderView::Fixed);
        m_table->setColumnWidth(c, permissionColumnWidth);
    }
    if (m_grid) {
        m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_table->verticalHeader()->setDefaultSectionSize(gridRowHeight);
    }
    layout->addWidget(m_table, 1);
    rebuild();
}

void SecurityDataGridView::rebuild()
{
    const bool searching = m_state->searchShown(m_groups);
    m_searchButton->setVisible(!searching);
    m_searchRow->setVisible(searching);
    const QString text = QString::fromStdString(m_state->filterText(m_groups));
    // Setting equal text would still move the cursor to the end, which would disturb someone
    // typing in the middle of the filter.
    if (m_filter->text() != text)
        m_filter->setText(text);

    const auto &rows = m_state->table().rows(m_groups);
    const auto &visible = m_state->visibleRows(m_groups);
    const auto &items = m_state->items();
    m_table->setRowCount(static_cast<int>(visible.size()));
    for (int r = 0; r < static_cast<int>(visible.size()); ++r) {
        // Two numberings meet here: r is the place on screen, index the place in the state's full
        // list. With visible rows {0, 3}, the second line has r = 1 but shows and edits entry 3.
        // Calls to the state must use index.
        const std::size_t index = visible[static_cast<std::size_t>(r)];
        // Coloured by place on screen, so the row colours follow the filtered order and not the
        // full list.
        const QColor background = lists::makeRowColor(miravolt_api::ObjectType_None, r);
        auto *name = new QTableWidgetItem(QString::fromStdString(rows[index].username()));
        if (rows[index].ambiguous)
            name->setToolTip(QStringLiteral("Another %1 has this name: its permissions cannot be told apart")
                                 .arg(captionOf(m_groups).toLower()));
        name->setBackground(background);
        m_table->setItem(r, 0, name);
        for (int c = 1; c < 3; ++c) {
            const PermissionColumn column = c == 1 ? PermissionColumn::assets : PermissionColumn::actions;
            auto *box = new QComboBox(m_table);
            box->setObjectName(c == 1 ? QStringLiteral("AssetsPermission") : QStringLiteral("ActionsPermission"));
            // Entries are added in the order of the state's items, so a position in the box is
            // also an index into items. cellItem() and choose() both rely on this.
            for (const auto &item : items)
                box->addItem(QString::fromStdString(permissionDisplayValue(item)));
            const auto current = m_state->cellItem(m_groups, index, column);
            // -1 leaves the box blank when the cell has no matching item.
            box->setCurrentIndex(current ? static_cast<int>(*current) : -1);
            box->setEnabled(m_state->cellEnabled(m_groups, index));
            if (!m_grid || r % 2 == 0)
                box->setAutoFillBackground(false);
            // activated fires only on a user's choice, so the setCurrentIndex() above does not
            // count as one.
            connect(box, &QComboBox::activated, this, [this, index, column](int chosen) {
                // The state rebuilds the page, which replaces this box: run after the signal.
                QMetaObject::invokeMethod(
                    this,
                    [this, index, column, chosen] {
                        // A negative position means no item and is handed on as an empty optional;
                        // 0 is a real choice, the first item.
                        m_state->choose(m_groups, index, column,
                                        chosen < 0 ? std::nullopt : std::optional<std::size_t>(chosen));
                    },
                    Qt::QueuedConnection);
            });
            // The item beneath the box carries the row colour across the permission columns.
            auto *cell = new QTableWidgetItem;
            cell->setBackground(background);
            m_table->setItem(r, c, cell);
            // The table takes ownership of the box and deletes the one that stood in this cell
            // before.
            m_table->setCellWidget(r, c, box);
        }
    }
}

SecurityPage::SecurityPage(std::shared_ptr<meta::RecordController> controller, int typeId,
                           SecurityPageDependencies dependencies, QWidget *parent)
    : QWidget(parent), m_state(new SecurityPageState(std::move(controller), typeId, std::move(dependencies), this))
{
    setObjectName(QStringLiteral("SecurityPage"));
    // Without a stored setting the columns are resizable.
    const bool grid = meta::getSetting(&meta::showResizableColumnsDatatable).value_or(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    widgets::NotificationScopeOptions options;
    options.showRecordErrors = true;
    // Sets m_missing, m_users and m_groups, which rebuild() uses untested, so the scope must have
    // run this before the first rebuild. The views read the state as soon as they are made, before
    // start() is called.
    options.builder = [this, grid](QWidget *scopeParent) {
        auto *content = new QWidget(scopeParent);
        auto *layout = new QVBoxLayout(content);
        m_missing = new QLabel(QStringLiteral("The form of this asset type has no field \"securityPermissions\": "
                                              "its security permissions cannot be shown."),
                               content);
        m_missing->setWordWrap(true);
        layout->addWidget(m_missing);
        auto *refresh = new widgets::IconButton(widgets::materialIcon(QStringLiteral("refresh")), Qt::black,
                                                QStringLiteral("Refresh"), [this] { m_state->refresh(); }, 20, content);
        auto *bar = new QHBoxLayout;
        bar->addStretch(1);
        bar->addWidget(refresh);
        layout->addLayout(bar);
        auto *tables = new QHBoxLayout;
        tables->setSpacing(10);
        m_users = new SecurityDataGridView(m_state, false, grid, content);
        m_groups = new SecurityDataGridView(m_state, true, grid, content);
        tables->addWidget(m_users, 1);
        tables->addWidget(m_groups, 1);
        layout->addLayout(tables, 1);
        return content;
    };
    outer->addWidget(new widgets::NotificationScope(std::move(options), this));
    // Connected before start(), so a change signalled while starting is not lost. The direct
    // rebuild() afterwards covers a start that signals nothing.
    connect(m_state, &SecurityPageState::changed, this, &SecurityPage::rebuild);
    m_state->start();
    rebuild();
}

SecurityPage::~SecurityPage() = default;

void SecurityPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Asked each time the page is shown; the tables and the missing-field notice are refilled only
    // when the state answers true.
    if (m_state->ensureField())
        rebuild();
}

void SecurityPage::rebuild()
{
    // The notice only appears above the tables; they are not hidden and are still refilled.
    m_missing->setVisible(m_state->fieldMissing());
    m_users->rebuild();
    m_groups->rebuild();
}

void installSecurityPage()
{
    pages::registerDedicatedView(
        pages::dedicated_views::securityPage,
        [](const pages::DedicatedViewArguments &arguments, QWidget *parent) -> QWidget * {
            // The object page owns its controller and outlives the tab's view.
            std::shared_ptr<meta::RecordController> controller(std::shared_ptr<void>(), arguments.controller);
            // The controller pointer was built with an empty owner, so it counts no references and
            // never deletes its target. The page may copy it freely, but that does not keep the
            // controller alive. The key's integer value serves as the type id.
            return new SecurityPage(std::move(controller), arguments.objectKey.int32value(),
                                    defaultSecurityPageDependencies(), parent);
        });
}

} // namespace admin

#include "moc_security_page.cpp"
