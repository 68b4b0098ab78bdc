/*
 * Builds the page that lists connections held through API tokens and lets the user end one or
 * create a new token. The list value feeds an indicator whose builder turns a state into either a
 * status message or a table, and records the rows, table and message in a Body shared by the cell
 * callbacks and the accessors. Selection and the request that ends a connection live in
 * DeviceConnectionsState, whose changed signal refreshes the current table. The builder and the
 * asynchronous callbacks hold the page through a QPointer, because they may run after it is gone.
 */
#include "admin/device_connections_page.h"

#include "admin/device_connections_rules.h"
#include "admin/link_template_page_parts.h"

#include "lists/datatable/custom_data_table.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/display/display_panels.h"
#include "widgets/display/future_value_refresh_indicator.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/miravolt_theme.h"

#include <QPointer>
#include <QVBoxLayout>

namespace admin {

namespace {

using lists::datatable::CustomDataTable;
using lists::datatable::CustomDataTableOptions;
using lists::datatable::TableCell;
using lists::datatable::TableColumnBuilder;

constexpr char32_t addConnectionGlyph = 0xe145;
constexpr char32_t endConnectionGlyph = 0xe92b;
const QColor expiredConnectionColor = QColor::fromRgba(0xFFFF5252);
const QColor unknownDatabaseTextColor = QColor::fromRgba(0xFF9E9E9E);
const QColor connectionsFailureBackground = QColor::fromRgba(0xFFF44336);
const QColor connectionsLoadingBackground = QColor::fromRgba(0xFFCFD8DC);

// The values double as column indexes, so their order must match the header list in the
// constructor: header 3 is "Database" and Database is 3. The delete column comes after them and
// has no value here.
enum ConnectionColumn { TimeRemaining, Device, Name, Database, Application };

// Serves both the table's cell builders and cellText/cellColor, so what these report is what the
// table is given. A column outside the enum yields an empty cell.
TableCell connectionCell(const api::SessionTokenInfo &connection, int column)
{
    TableCell cell;
    switch (column) {
    case TimeRemaining:
        cell.text = formatMinutes(connection.timeRemainingInMinutes);
        if (connection.expired)
            cell.textColor = expiredConnectionColor;
        break;
    case Device:
        cell.text = formatDeviceId(QString::fromStdString(connection.deviceId));
        break;
    case Name:
        cell.text = QString::fromStdString(connection.userDisplayName);
        break;
    case Database:
        // A connection with no database gets a grey "?", while one with an empty name gets an
        // empty cell, since only the optional is tested.
        if (connection.databaseConnection) {
            cell.text = QString::fromStdString(*connection.databaseConnection);
        } else {
            cell.text = QStringLiteral("?");
            cell.textColor = unknownDatabaseTextColor;
        }
        break;
    case Application:
        cell.text = QString::fromStdString(connection.applicationDescription);
        break;
    default:
        break;
    }
    return cell;
}

} // namespace

// The list's frame: the status message or the table of the rows it last built.
class DeviceConnectionsPage::Body {
public:
    DeviceConnections rows;
    QPointer<CustomDataTable> table;
    QString statusText;
};

// The empty first argument makes the state use endDeviceConnection. The state is a Qt child of the
// page, whereas Body is plain memory freed in the destructor; both must exist before the indicator
// gets its builder, which relies on them.
DeviceConnectionsPage::DeviceConnectionsPage(QWidget *parent)
    : QWidget(parent), m_state(new DeviceConnectionsState({}, this)), m_body(new Body)
{
    setObjectName(QStringLiteral("DeviceConnectionsPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    QPointer<DeviceConnectionsPage> self(this);
    auto *indicator = new widgets::FutureValueRefreshIndicator<DeviceConnections>(
        deviceConnectionsValue(),
        [self](QWidget *parent, const meta::FutureValueStatePtr<DeviceConnections> &state) -> QWidget * {
            if (!self)
                return new QWidget(parent);
            Body &body = *self->m_body;
            const DeviceConnectionsBody shown = deviceConnectionsBody(*state);
            body.rows = shown.rows;
            // Both are reset before either is set, so at most one of table() and statusText()
            // reports something for the current state.
            body.table = nullptr;
            body.statusText.clear();
            if (shown.kind != DeviceConnectionsBody::Kind::Table) {
                body.statusText = shown.message;
                widgets::StatusMessageOptions options;
                if (shown.kind == DeviceConnectionsBody::Kind::Failure) {
                    options.color = Qt::white;
                    options.backgroundColor = connectionsFailureBackground;
                } else if (shown.kind == DeviceConnectionsBody::Kind::Loading) {
                    options.backgroundColor = connectionsLoadingBackground;
                }
                // The message keeps its own object name: its style sheet paints the background by it.
                auto *frame = new QWidget(parent);
                frame->setObjectName(QStringLiteral("deviceConnectionsStatus"));
                auto *column = new QVBoxLayout(frame);
                column->setContentsMargins(0, 0, 0, 0);
                column->addWidget(widgets::statusMessage(shown.message, options, frame));
                column->addStretch(1);
                return frame;
            }
            CustomDataTableOptions options;
            const QStringList headers{QStringLiteral("Time Remaining"), QStringLiteral("Device"),
                                      QStringLiteral("Name"), QStringLiteral("Database"),
                                      QStringLiteral("Application")};
            for (int c = 0; c < headers.size(); ++c) {
                TableColumnBuilder builder;
                builder.header = TableCell(headers[c]);
                builder.columnName = headers[c];
                builder.cellBuilder = [self, c](int item, bool) {
                    // The rows are replaced before the new table exists, so the old table may
                    // still ask for a row that has gone. With 5 rows cut to 3, item 4 gets an
                    // empty cell instead of an out-of-range read.
                    if (!self || item < 0 || std::size_t(item) >= self->m_body->rows.size())
                        return TableCell();
                    return connectionCell(self->m_body->rows[std::size_t(item)], c);
                };
                options.columns.push_back(std::move(builder));
            }
            TableColumnBuilder remove;
            remove.header = TableCell(QString());
            remove.visibleOnHoverOrSelected = true;
            remove.cellBuilder = [self](int item, bool) {
                TableCell cell;
                // The factory keeps the row number, not the connection's id; deletePressed looks
                // the id up when the button is pressed.
                cell.widget = [self, item](QWidget *parent) -> QWidget * {
                    auto *button = new widgets::TertiaryCommonButton(
                        {.toolTip = QStringLiteral("Delete Token"),
                         .icon = {widgets::IconFont::Material, endConnectionGlyph},
                         .iconColor = widgets::MiravoltTheme::of(parent).blurredTextColor()},
                        [self, item] {
                            if (self)
                                self->deletePressed(item);
                        },
                        parent);
                    button->setObjectName(QStringLiteral("deleteTokenButton"));
                    // A connection without an id cannot be ended from its row: the request
                    // would end the administrator's own session instead.
                    if (self && (item < 0 || std::size_t(item) >= self->m_body->rows.size() ||
                                 self->m_body->rows[std::size_t(item)].id.empty()))
                        button->setEnabled(false);
                    return button;
                };
                return cell;
            };
            options.columns.push_back(std::move(remove));
            // The row count is fixed for this table, while the selection is asked of the state on
            // each call, so a refresh is enough to show a new selection.
            options.rowCount = int(body.rows.size());
            options.isRowSelected = [self](int item) { return self && self->m_state->isRowSelected(item); };
            options.onRowSelected = [self](int item) {
                if (self)
                    self->m_state->changeSelectedRow(item);
            };
            auto *table = new CustomDataTable(std::move(options), parent);
            table->setObjectName(QStringLiteral("deviceConnectionsTable"));
            body.table = table;
            return table;
        });
    // Selection changes come through here without rebuilding the body. While a message shows there
    // is no table and nothing to refresh.
    connect(m_state, &DeviceConnectionsState::changed, this, [this] {
        if (m_body->table)
            m_body->table->refresh();
    });

    const bool tabs = shell::Routes::tabMode(parent);
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    auto *scaffold = new widgets::ViewScaffold(
        {.title = linkTemplateAppBarTitle(QStringLiteral("Device Connections")),
         .actions = [self, tabs](QWidget *context) -> QList<QWidget *> {
             auto *add = new widgets::IconButton({widgets::IconFont::Material, addConnectionGlyph}, tabs ? Qt::black : Qt::white,
                                                 QStringLiteral("Create token"),
                                                 [self] {
                                                     if (self)
                                                         self->addDeviceConnection();
                                                 },
                                                 20, context);
             add->setObjectName(QStringLiteral("addDeviceConnectionButton"));
             return {add};
         },
         .appBarColor = theme.newAppbarBackgroundColor(),
         .body = indicator},
        this);
    layout->addWidget(scaffold);
}

DeviceConnectionsPage::~DeviceConnectionsPage()
{
    delete m_body;
}

lists::datatable::CustomDataTable *DeviceConnectionsPage::table() const
{
    return m_body->table;
}

QString DeviceConnectionsPage::statusText() const
{
    return m_body->statusText;
}

// Formats from the held rows, not from the table widget. A connection with 90 minutes left reads
// "1 hour" in column 0, as 90 / 60 is 1; a row or column out of range gives an empty string.
QString DeviceConnectionsPage::cellText(int row, int column) const
{
    if (row < 0 || std::size_t(row) >= m_body->rows.size())
        return {};
    return connectionCell(m_body->rows[std::size_t(row)], column).text;
}

QColor DeviceConnectionsPage::cellColor(int row, int column) const
{
    if (row < 0 || std::size_t(row) >= m_body->rows.size())
        return {};
    // Cells without a colour of their own give an invalid QColor, so callers can tell the default
    // colour from a set one.
    return connectionCell(m_body->rows[std::size_t(row)], column).textColor.value_or(QColor());
}

void DeviceConnectionsPage::addDeviceConnection()
{
    QPointer<DeviceConnectionsPage> self(this);
    // The lambda takes the pointer as a parameter, because a coroutine copies its parameters into
    // its frame, while captures would die with the temporary lambda as the coroutine still waits.
    shell::runDetached([](QPointer<DeviceConnectionsPage> page) -> QCoro::Task<void> {
        co_await shell::Routes::showCreateToken(page.data());
        if (page)
            co_await page->m_state->reloadIfStale();
    }(self));
}

void DeviceConnectionsPage::deletePressed(int row)
{
    if (row < 0 || std::size_t(row) >= m_body->rows.size())
        return;
    const QString id = QString::fromStdString(m_body->rows[std::size_t(row)].id);
    QPointer<DeviceConnectionsPage> self(this);
    // The callback runs only when the request fails. The dialog needs a living page as its parent,
    // so the pointer is tested again at that time; success needs nothing here, because endSession
    // reloads the list itself.
    shell::runDetached(m_state->endSession(id, [self](meta::FailurePtr failure) {
        if (self)
            shell::runDetached(widgets::showError(self.data(), std::move(failure)));
    }));
}

} // namespace admin

#include "moc_device_connections_page.cpp"
