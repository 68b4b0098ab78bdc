// The "Estimates and Costs" tab in the client's wiring against the fixture server: action 1's
// tasks in the workstation grid, a new task and a changed rate sent by the page's save, a
// standard action's task list, and the narrow table over the same record.
#include "actions/build_task_row.h"
#include "actions/estimates_and_costs_data_table_for_mobile.h"
#include "actions/estimates_and_costs_mobile_state.h"
#include "actions/estimates_and_costs_state.h"
#include "actions/estimates_and_costs_views.h"
#include "actions/new_estimates_and_costs_data_table_for_work_station.h"
#include "form/hierarchy_inputs.h"
#include "form/save_record_button.h"
#include "form/text_field_cell.h"
#include "lists/datatable/data_table_view.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "api/session/version_gates.h"
#include "meta/keys/object_key.h"
#include "meta/values/api_version_gate.h"
#include "object_page_steps.h"
#include "pages/dedicated_views.h"
#include "route_window.h"
#include "support/screenshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using app_testing::settled;
using lists_testing::waitUntil;

// Registers the tab's views and the session's version gate for the test, as the client's
// wiring does.
class ScopedTaskViews {
public:
    // Setting the gate hands back the one that was in force, and m_gate keeps it for the
    // destructor.
    ScopedTaskViews()
        : m_gate(meta::setApiVersionGate([](std::string_view version) { return api::equalOrNewerThanApiVersion(version); }))
    {
        actions::installEstimatesAndCostsViews();
    }
    ~ScopedTaskViews()
    {
        // The two views are not put back to an earlier value as the gate is: each name is
        // registered again with an empty one.
        pages::registerDedicatedView(pages::dedicated_views::estimatesAndCostsForWorkStation, {});
        pages::registerDedicatedView(pages::dedicated_views::estimatesAndCostsForMobile, {});
        meta::setApiVersionGate(m_gate);
    }

private:
    meta::ApiVersionGate m_gate;
};

meta::RecordKey keyOf(miravolt_api::ObjectType type, int id)
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(type, {.id = id}));
}

// The grid of the page's "Estimates and Costs" tab once it shows its rows.
actions::NewEstimatesAndCostsDataTableForWorkStation *showGrid(pages::ObjectPage &page, std::size_t rows)
{
    // -1 stands for a tab not found yet. The tabs and their controller may come later than the
    // page, so both are polled, and the controller is known to exist when the index is set below.
    int index = -1;
    if (!waitUntil([&] {
            if (!page.tabController())
                return false;
            for (std::size_t i = 0; i < page.tabs().size(); ++i)
                if (page.tabs()[i].title == "Estimates and Costs")
                    index = int(i);
            return index >= 0;
        }))
        return nullptr;
    page.tabController()->setIndex(index);
    actions::NewEstimatesAndCostsDataTableForWorkStation *grid = nullptr;
    waitUntil([&] {
        // The tab's content is fetched anew on each poll, as it can still be null just after the
        // tab is chosen.
        QWidget *tab = page.tabContent(index);
        grid = tab ? tab->findChild<actions::NewEstimatesAndCostsDataTableForWorkStation *>() : nullptr;
        return grid && grid->isVisible() && grid->taskRows().size() == rows;
    });
    return grid;
}

QStringList headerTexts(lists::datatable::SFDataGridTable *table)
{
    QStringList texts;
    QAbstractItemModel *model = table->grid()->model();
    for (int c = 0; c < model->columnCount(); ++c)
        texts << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return texts;
}

TEST(EstimatesAndCostsInTheClient, ActionOnesTasksAreEditedAndSavedWithThePage)
{
    app_testing::WiredClient client;
    // Locals are destroyed in reverse order: the window goes first, then the views and the version
    // gate, and the client last. Keep this order, so that the window's pages are gone before their
    // views are unregistered.
    ScopedTaskViews views;
    testing_support::FixtureServer &server = client.server();
    app_testing::RouteWindow window(QSize(1500, 900));
    ASSERT_TRUE(window.tabMode());
    // A QPointer turns null if the page is destroyed, where a plain pointer would dangle through
    // the waits below.
    QPointer<pages::ObjectPage> page = window.showObject(keyOf(miravolt_api::ObjectType_Action, 1));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return settled(*page); }));
    actions::NewEstimatesAndCostsDataTableForWorkStation *grid = showGrid(*page, 2);
    ASSERT_TRUE(grid);
    actions::EstimatesAndCostsState &state = grid->state();
    EXPECT_EQ(state.rows()[0].task.taskname(), "Strip and inspect pump");
    // 6 × 85 + (2.50 + 2 × 142.50) of the estimate, 5 × 85 of the actual.
    EXPECT_EQ(grid->estimatedTotal()->text(), "Estimated Total  $797.50");
    EXPECT_EQ(grid->actualTotal()->text(), "Actual Total  $425.00");

    // The units come once, by name.
    ASSERT_TRUE(waitUntil([&] { return state.units().has_value(); }));
    bool askedForUnits = false;
    // Other code lists may be asked for too, so the whole journal is scanned. The comparison is
    // with the complete array: only a request for "Unit" alone counts.
    for (const auto &call : server.journal(QStringLiteral("KnowledgeBaseService/GetCodeLists")))
        askedForUnits |= call.toObject()["request"].toObject()["CodeListName"].toArray() == QJsonArray{QStringLiteral("Unit")};
    EXPECT_TRUE(askedForUnits);

    actions::BuildTaskRow *pump = grid->taskRows()[0];
    QTest::mouseClick(pump->findChild<QToolButton *>(QStringLiteral("Expander")), Qt::LeftButton);
    // The resource table is looked for only after the expander's click, and the wait also asks for
    // a cell of its first row, since the checks below read such cells by name.
    ASSERT_TRUE(waitUntil([&] { return pump->resourceTable() && pump->findChild<QWidget *>(QStringLiteral("Estimate Rate_0")); }));
    ASSERT_TRUE(pump->resourceTable()->stackedHeader());
    QStringList bands;
    for (const auto &cell : pump->resourceTable()->options().stackedHeaderRows.at(0))
        bands << cell.text;
    EXPECT_TRUE(bands.contains(QStringLiteral("Estimate")) && bands.contains(QStringLiteral("Actual"))) << bands.join('|').toStdString();
    // The labour assignment's unit is fixed; the material one's a drop-down.
    auto *hour = pump->findChild<QLabel *>(QStringLiteral("UOM_0"));
    ASSERT_TRUE(hour);
    EXPECT_EQ(hour->text(), "Hour");
    // The resource inputs name their resources from the resource tree.
    const auto resourceNames = [&] {
        QStringList names;
        for (auto *input : pump->resourceTable()->findChildren<form::SimpleHierarchyInput *>())
            for (auto *label : input->findChildren<QLabel *>())
                if (!label->text().isEmpty())
                    names << label->text();
        return names.join('|');
    };
    EXPECT_TRUE(waitUntil([&] {
        const QString names = resourceNames();
        return names.contains(QStringLiteral("Fitter")) && names.contains(QStringLiteral("Mechanical seal"));
    })) << resourceNames().toStdString();
    testing_support::saveScreenshot(page.data(), QStringLiteral("actions_estimates_and_costs_action_page"));

    // A changed rate and a new task, then the page's save.
    auto *rate = pump->findChild<form::BuildTextFieldCell *>(QStringLiteral("Estimate Rate_0"));
    ASSERT_TRUE(rate);
    // The cell's model is edited directly, without key events: the old text is emptied, then "90"
    // is entered with the caret behind it. commitRow(0) follows for the first task, before the
    // total is read.
    rate->model().setValue(QString());
    rate->model().edit(form::EditedText::caretAtEnd(QStringLiteral("90")));
    state.commitRow(0);
    QTest::mouseClick(grid->newTaskRow()->findChild<QPushButton *>(QStringLiteral("NewTaskButton")), Qt::LeftButton);
    // The save control can be null, so it is awaited here along with the third row; press() is
    // called through it further down.
    ASSERT_TRUE(waitUntil([&] { return grid->taskRows().size() == 3u && page->saveControl(); }));
    // The rate rose from 85 to 90 over 6 units, which adds 6 × 5 = 30 to the former 797.50. The
    // new task adds nothing yet.
    EXPECT_EQ(grid->estimatedTotal()->text(), "Estimated Total  $827.50");
    testing_support::processPendingEvents();
    EXPECT_TRUE(grid->taskRows()[2]->isVisible());
    testing_support::saveScreenshot(page.data(), QStringLiteral("actions_estimates_and_costs_action_edited"));
    page->saveControl()->press();
    // Both conditions are needed before the journal is read: the page has come to rest and no
    // longer holds a change of its own.
    ASSERT_TRUE(waitUntil([&] { return settled(*page) && !page->hasUnsavedChanges(); }));

    const QJsonArray updates = server.journal(QStringLiteral("ActionService/UpdateAction"));
    // The journal was never cleared in this test, so a count of one also shows that neither the
    // rate's commit nor the new task sent an update by itself; both travel with the page's save.
    ASSERT_EQ(updates.size(), 1);
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    EXPECT_TRUE(sent["Changes"].toArray().contains(QStringLiteral("Tasks"))) << QJsonDocument(sent).toJson().toStdString();
    const QJsonArray items = sent["Updated"].toObject()["Tasks"].toObject()["Items"].toArray();
    // The request carries the whole task list, the two old tasks and the new one, whose Ordr of 3
    // places it last.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[2].toObject()["TaskName"].toString(), "New Task");
    EXPECT_EQ(items[2].toObject()["Ordr"].toInt(), 3);
    const QJsonObject fitter = items[0].toObject()["ActionAssignments"].toArray()[0].toObject();
    // Protobuf's JSON writes 64-bit integers as strings, for which QJsonValue's own toInt() would
    // give its default of 0. Going through QVariant reads a string and a number alike.
    EXPECT_EQ(fitter["EstRate"].toObject()["value"].toObject()["numerator"].toVariant().toLongLong(), 90);

    // The narrow table over the same record, in the order of its field.
    actions::EstimatesAndCostsDataTableForMobile narrow(
        std::shared_ptr<meta::RecordController>(std::shared_ptr<void>(), &page->controller()));
    narrow.resize(700, 400);
    narrow.show();
    testing_support::processPendingEvents();
    EXPECT_EQ(narrow.state().tableLength(), 5);
    testing_support::saveScreenshot(&narrow, QStringLiteral("actions_estimates_and_costs_narrow_action"));
}

TEST(EstimatesAndCostsInTheClient, AStandardActionEditsItsActionTaskList)
{
    app_testing::WiredClient client;
    ScopedTaskViews views;
    app_testing::RouteWindow window(QSize(1500, 900));
    QPointer<pages::ObjectPage> page = window.showObject(keyOf(miravolt_api::ObjectType_StandardAction, 21));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return settled(*page); }));
    actions::NewEstimatesAndCostsDataTableForWorkStation *grid = showGrid(*page, 1);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->state().rows()[0].task.taskname(), "Overhaul pump");
    // A standard action shows estimates only: the header ends with "Total", and the label of the
    // actual total exists but stays hidden.
    EXPECT_EQ(headerTexts(grid->headerRow()->taskLine()).last(), "Total");
    EXPECT_FALSE(grid->actualTotal()->isVisible());
    testing_support::saveScreenshot(page.data(), QStringLiteral("actions_estimates_and_costs_standard_action"));
}

} // namespace
