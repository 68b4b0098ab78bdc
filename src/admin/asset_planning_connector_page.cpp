/*
 * Shows the page where a saved asset view is chosen, its columns are mapped in a two-column table
 * and the result is exported. The page keeps no data of its own: ConnectorState holds the chosen
 * view, the mappings and the loading flag, and refresh() redraws from them whenever its changed
 * signal fires. A click on the field opens a selector filled by assetViewsList(), whose pick
 * travels back as a name and an id to the state; picks in the table go there by row number. The
 * waits run as coroutines, so code after a wait checks a QPointer before it touches the page.
 */
#include "admin/asset_planning_connector_page.h"

#include "admin/asset_planning_connector.h"
#include "admin/link_template_page_parts.h"

#include "api/helpers/info_notification.h"
#include "commands/export_to_excel_command.h"
#include "form/combo_box.h"
#include "lists/object_selector.h"
#include "platform/url_launcher.h"
#include "shell/start_up.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/buttons/legacy_buttons.h"
#include "widgets/buttons/miravolt_tick.h"
#include "widgets/display/display_panels.h"
#include "widgets/display/form_field_label.h"
#include "widgets/display/future_value_refresh_indicator.h"
#include "widgets/display/progress_circle.h"
#include "widgets/icons/object_type_icon.h"
#include "widgets/theme/miravolt_theme.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace admin::asset_planning {

namespace {

// One row of the asset views: the asset icon, the name and the tick of the chosen view.
class AssetViewRow final : public QWidget {
public:
    // The tick is fixed when the row is built. Moving it to another view means building the rows
    // anew, as the list does after a tap.
    AssetViewRow(const miravolt_api::Filter &view, bool ticked, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("assetViewRow"));
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->addWidget(new widgets::ObjectTypeIcon(miravolt_api::ObjectType_Asset, {.dark = false}, this));
        auto *name = new QLabel(QString::fromStdString(view.filtername()), this);
        name->setObjectName(QStringLiteral("assetViewName"));
        // The stretch gives the name the spare width, which pushes the tick to the right edge.
        row->addWidget(name, 1);
        if (ticked) {
            auto *tick = new widgets::MiravoltTick(widgets::MiravoltTickStatus::None, QColor(0x4C, 0xAF, 0x50), 20, this);
            tick->setObjectName(QStringLiteral("assetViewTick"));
            row->addWidget(tick);
        }
    }

protected:
    // The callback can rebuild the list this row stands in. The rebuild releases rows with
    // deleteLater, so the row and the m_onTap being run outlive the call.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QWidget::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

using AssetViews = std::vector<miravolt_api::Filter>;

} // namespace

// Each call starts with no chosen id, so a newly built list shows no tick until a view is tapped.
// The id lives outside the builder function and therefore survives when a new state makes the
// builder replace its widgets.
QWidget *assetViewsList(std::function<void(QVariant)> select, QWidget *parent)
{
    // The chosen view's id, shared by the rows the list builds anew on every state.
    auto chosen = std::make_shared<std::optional<int>>();
    auto *list = new widgets::FutureValueRefreshIndicator<AssetViews>(
        assetViewsValue(),
        [select, chosen](QWidget *parent, const meta::FutureValueStatePtr<AssetViews> &state) -> QWidget * {
            // A state without a value counts as an empty list, so it gets the same message as a
            // list with no views.
            const AssetViews views = state->value().value_or(AssetViews());
            if (views.empty()) {
                QWidget *message = widgets::statusMessage(noViewsText(QStringLiteral("Assets")), {}, parent);
                message->setObjectName(QStringLiteral("noAssetViews"));
                return message;
            }
            auto *scroll = new QScrollArea(parent);
            scroll->setObjectName(QStringLiteral("assetViews"));
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            // Created without a parent: the scroll area takes ownership in setWidget() below.
            auto *rows = new QWidget;
            auto *column = new QVBoxLayout(rows);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            // The function captures its own shared pointer, a cycle that keeps it alive for as
            // long as the rows exist. The destroyed handler below empties the function, which
            // breaks the cycle; without that it would leak with its copy of the views.
            const auto rebuild = std::make_shared<std::function<void()>>();
            *rebuild = [rows, column, views, select, chosen, rebuild] {
                // takeAt() hands over the layout item, so it is deleted here. The stretch at the
                // end is an item without a widget, hence the null check. The widgets go through
                // deleteLater because a rebuild may run from inside the tapped row's own callback.
                while (QLayoutItem *item = column->takeAt(0)) {
                    if (QWidget *widget = item->widget())
                        widget->deleteLater();
                    delete item;
                }
                for (const miravolt_api::Filter &view : views) {
                    // Compared by id, so of two views with the same name only the tapped one is
                    // ticked.
                    const bool ticked = chosen->has_value() && **chosen == view.filterid();
                    // A strong pointer here would add a second cycle, from the function through
                    // the rows' callbacks back to itself.
                    std::weak_ptr<std::function<void()>> again = rebuild;
                    column->addWidget(new AssetViewRow(
                        view, ticked,
                        [view, select, chosen, again] {
                            // Every tap chooses: the view is reported again even when ticked.
                            *chosen = view.filterid();
                            // AssetPlanningConnectorPage::chooseView() reads these two keys back.
                            // A renamed key would fail without an error: a missing name reads as
                            // empty and drops the pick, a missing id reads as 0.
                            select(QVariantMap{{QStringLiteral("name"), QString::fromStdString(view.filtername())},
                                               {QStringLiteral("id"), view.filterid()}});
                            if (const auto redraw = again.lock())
                                (*redraw)();
                        },
                        rows));
                }
                // Keeps the rows together at the top when they do not fill the height. The next
                // rebuild takes this item out with the rows.
                column->addStretch(1);
            };
            (*rebuild)();
            // The function holds itself through the rows' callbacks only weakly; the list
            // keeps it alive.
            QObject::connect(rows, &QObject::destroyed, [rebuild] { *rebuild = {}; });
            scroll->setWidget(rows);
            return scroll;
        },
        parent);
    return list;
}

// The widgets come first because refresh() uses the field, the content layout and the button bar
// without null checks.
AssetPlanningConnectorPage::AssetPlanningConnectorPage(QWidget *parent)
    : QWidget(parent), m_state(new ConnectorState(ConnectorService::live(), this))
{
    setObjectName(QStringLiteral("ZIREPlusConnectorConfigurationPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("zirePlusBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    auto *label = new widgets::FormFieldItemLabel(QStringLiteral("Asset Views"), {}, body);
    column->addWidget(label);
    m_viewField = new QLineEdit(body);
    m_viewField->setObjectName(QStringLiteral("assetViewsField"));
    // The field only displays the name; the event filter turns it into a button.
    m_viewField->setReadOnly(true);
    m_viewField->setCursor(Qt::PointingHandCursor);
    m_viewField->installEventFilter(this);
    label->installEventFilter(this);
    column->addWidget(m_viewField);
    column->addSpacing(10);

    // Holds either the spinner or the grid, never both, and takes the spare height above the
    // buttons.
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_content, 1);

    m_buttons = new QWidget(body);
    m_buttons->setObjectName(QStringLiteral("zirePlusButtons"));
    auto *buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 10, 0, 0);
    QPointer<AssetPlanningConnectorPage> self(this);
    m_refresh = new widgets::BuildButton(QStringLiteral("Refresh"), [self] {
        if (self)
            shell::runDetached(self->m_state->getSelectedViewData());
    });
    m_refresh->setObjectName(QStringLiteral("zirePlusRefresh"));
    m_export = widgets::primaryButton(QStringLiteral("Export to ZIRE+"), [self] {
        if (self)
            shell::runDetached(self->exportToZirePlus());
    });
    m_export->setObjectName(QStringLiteral("zirePlusExport"));
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_export, 1);
    column->addWidget(m_buttons);

    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    auto *scaffold = new widgets::ViewScaffold({.title = linkTemplateAppBarTitle(QStringLiteral("ZIRE+ Connector")),
                                                .appBarColor = theme.newAppbarBackgroundColor(),
                                                .body = body},
                                               this);
    layout->addWidget(scaffold);
    // Connected before start(), so that no change it signals is missed. The direct refresh() draws
    // the first picture, for which no signal has come yet: an empty name and no grid, as the view
    // id is still -1.
    connect(m_state, &ConnectorState::changed, this, &AssetPlanningConnectorPage::refresh);
    refresh();
    shell::runDetached(m_state->start());
}

// The filter is installed on the field and on one label only, so the cast is enough to recognise
// the label, which has no member of its own. The release is consumed and does not reach the
// widget.
bool AssetPlanningConnectorPage::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_viewField || qobject_cast<widgets::FormFieldItemLabel *>(watched)) &&
        event->type() == QEvent::MouseButtonRelease) {
        shell::runDetached(chooseView());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> AssetPlanningConnectorPage::chooseView()
{
    QPointer<AssetPlanningConnectorPage> self(this);
    lists::ObjectSelectorOptions options;
    options.title = QStringLiteral("Select View");
    // Judges an item by its name, the same test chooseView() applies to the result.
    options.selectionIsEmpty = [](const QVariant &item) {
        return item.toMap().value(QStringLiteral("name")).toString().isEmpty();
    };
    options.buildList = [](std::function<void(QVariant)> select, QWidget *parent) -> QWidget * {
        return assetViewsList(std::move(select), parent);
    };
    const lists::SelectorResult result = co_await lists::showObjectSelector(this, std::move(options));
    // The page can be destroyed while the selector is open; m_state must not be read then.
    if (!self)
        co_return;
    const auto *made = lists::selectionMade(result);
    // Leaving the selector without a valid pick keeps the earlier view, its data and its mappings.
    if (!made || !made->value.isValid())
        co_return;
    const QVariantMap view = made->value.toMap();
    const QString name = view.value(QStringLiteral("name")).toString();
    if (name.isEmpty())
        co_return;
    co_await m_state->chooseView(name, view.value(QStringLiteral("id")).toInt());
}

// Only the parts that need the screen are supplied here, as hooks; the state decides when to call
// them and does the export itself.
QCoro::Task<void> AssetPlanningConnectorPage::exportToZirePlus()
{
    QPointer<AssetPlanningConnectorPage> self(this);
    ExportHooks hooks;
    hooks.choosePath = [self]() -> QCoro::Task<std::optional<QString>> {
        commands::SaveFileRequest request{"Please select an output file:", {"xlsx"}, "Zire_Plus.xlsx",
                                          QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)};
        const meta::Result<std::optional<QString>> picked =
            co_await commands::showSaveFileDialog(self.data(), std::move(request));
        // A failed dialog is reported here and then answers like a cancelled one, so the export
        // sees a single "no path" case.
        if (picked.isFailure()) {
            api::sendInfoNotification({.message = QString::fromStdString(picked.error()->toString()), .isError = true});
            co_return std::nullopt;
        }
        // The value is optional twice over: the outer layer is the result's, the inner one is
        // empty when no file was picked. Both end as no path.
        co_return picked.value().value_or(std::nullopt);
    };
    // The path is taken by value because the message below still needs it after the wait; a
    // reference could dangle by then.
    hooks.open = [](QString path) -> QCoro::Task<void> {
        const QUrl url = QUrl::fromLocalFile(path);
        if (!co_await platform::urlLauncher().launch(url))
            api::sendInfoNotification({.message = QStringLiteral("Could not open ") + path, .isError = true});
    };
    co_await m_state->exportToZirePlus(std::move(hooks));
}

// Runs on every change, so each step first compares what is shown with what should be and acts
// only on a difference. Loading counts only once a view id above 0 is chosen; before that neither
// spinner nor grid appears.
void AssetPlanningConnectorPage::refresh()
{
    m_viewField->setText(m_state->viewName());
    const bool loading = m_state->showsGrid() && m_state->loading();
    if (loading && !m_spinner) {
        // Deleted at once rather than later, so that the grid and the spinner do not share the
        // layout.
        delete m_grid;
        m_grid = nullptr;
        m_spinner = new widgets::ProgressCircle(36, 3, widgets::MiravoltTheme::of(this).theme().colorScheme.primary);
        m_spinner->setObjectName(QStringLiteral("zirePlusLoading"));
        m_content->addWidget(m_spinner, 1, Qt::AlignCenter);
        // No real generation is -1, since the state counts up from 0. The grid is thus rebuilt
        // after loading even if the count did not move: with generation 3, -1 differs from 3 and
        // rebuildGrid() runs.
        m_shownGeneration = -1;
    } else if (!loading && m_spinner) {
        delete m_spinner;
        m_spinner = nullptr;
    }
    // An unchanged generation keeps the present grid, so an ordinary pick does not tear down the
    // cell it was made in.
    if (!loading && m_state->showsGrid() && m_shownGeneration != m_state->gridGeneration())
        rebuildGrid();
    m_buttons->setVisible(m_state->showsButtons());
}

// Called from refresh() only, with a view chosen and nothing loading. Deleting the old table also
// deletes its cell widgets and with them their connections to the state.
void AssetPlanningConnectorPage::rebuildGrid()
{
    delete m_grid;
    m_shownGeneration = m_state->gridGeneration();
    const std::vector<FieldsMapper> &mappings = m_state->mappings();
    m_grid = new QTableWidget(int(mappings.size()), 2);
    m_grid->setObjectName(QStringLiteral("fieldsMapperDataGrid"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("ZIRE+ Attributes"), QStringLiteral("MIRAVOLT Attributes")});
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setStyleSheet(QStringLiteral("QTableWidget { border-radius: 5px; }"));
    QPointer<AssetPlanningConnectorPage> self(this);
    for (std::size_t row = 0; row < mappings.size(); ++row) {
        const FieldsMapper &mapping = mappings[row];
        m_grid->setItem(int(row), 0, new QTableWidgetItem(mapping.name));
        // The captions are copied, so a later change to the shared candidates reaches the cells
        // only through a rebuild, that is, through a new grid generation.
        std::vector<QString> captions;
        for (const miravolt_api::RecordColumn &candidate : *mapping.candidates)
            captions.push_back(QString::fromStdString(candidate.caption()));
        std::optional<QString> current;
        if (mapping.chosen)
            current = QString::fromStdString(mapping.chosen->caption());
        // Without a pick the hint "Tap to select" shows in the hint's grey.
        form::ComboBox<QString>::Drawing drawing;
        auto *cell = new form::ComboBox<QString>(
            captions,
            [self, row](std::optional<QString> caption) {
                // The row number is captured instead of a reference, as the mappings can be made
                // anew. An empty value is not passed on, so a cell can change a pick but not clear
                // it.
                if (self && caption)
                    self->m_state->pick(row, *caption);
            },
            current, {.allowFilter = false, .hint = QStringLiteral("Tap to select"), .inlineStyle = true},
            std::move(drawing));
        cell->setObjectName(QStringLiteral("columnMapperDropdownCell%1").arg(row));
        // The cell is the connection's context, so the connection ends when the cell is deleted.
        // The row is checked again because the mappings may have become fewer since the cell was
        // built.
        QObject::connect(m_state, &ConnectorState::changed, cell, [self, cell, row] {
            if (!self || row >= self->m_state->mappings().size())
                return;
            const auto &chosen = self->m_state->mappings()[row].chosen;
            // Equal values are left alone, so a pick made in this very cell is not set a second
            // time. A missing pick is not copied either; a rebuilt grid shows that.
            if (chosen && cell->value() != QString::fromStdString(chosen->caption()))
                cell->setValue(QString::fromStdString(chosen->caption()));
        });
        // A cell widget fills its whole cell, so the box is there to give the combo box its
        // margins. The table owns the box once it is set.
        auto *box = new QWidget;
        auto *padded = new QHBoxLayout(box);
        padded->setContentsMargins(8, 8, 8, 8);
        padded->addWidget(cell);
        m_grid->setCellWidget(int(row), 1, box);
        // The margins above and below take 16 of these 52 pixels; the rest is left for the combo
        // box.
        m_grid->setRowHeight(int(row), 52);
    }
    m_content->addWidget(m_grid, 1);
}

} // namespace admin::asset_planning

#include "moc_asset_planning_connector_page.cpp"
