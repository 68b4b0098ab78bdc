// A logbook's readings in the client, against the fixture server: log book 1 "Pump hours"
// opened through the object route shows its readings under the captions its unit list gives,
// a reading added and saved goes to the server as the changed readings set, and the question
// about the action due follows. With screenshots of the three tabs.
#include "route_window.h"
#include "object_page_steps.h"

#include "custom_fields/logbook_readings_input.h"
#include "custom_fields/record_input_registry.h"
#include "form/save_record_button.h"
#include "lists/datatable/data_table_view.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "record/field_services.h"
#include "record/record_input_configurations.h"
#include "support/screenshot.h"
#include "widgets/tabs/tab_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using lists_testing::waitUntil;

// The custom inputs of the record forms, as the client installs them.
class ReadingsInputsInstalled {
public:
    // Installs the inputs for the lifetime of the object. The registry replaces the record input
    // configurations, which the destructor puts back, so that other tests in the same process keep
    // theirs.
    ReadingsInputsInstalled()
    {
        record::installFieldServices();
        custom_fields::installRecordInputRegistry();
    }
    ~ReadingsInputsInstalled() { record::installRecordInputConfigurations(m_previous); }

private:
    // This initializer runs before the constructor's body, so it holds the configurations from
    // before the installation. Reading them in the body after the install calls would save the new
    // ones instead.
    record::RecordInputConfigurationsPtr m_previous = record::recordInputConfigurations();
};

// Header texts in the order of the model's columns, including a column whose caption is just a
// space.
QStringList captions(lists::datatable::SFDataGridTable *grid)
{
    QStringList texts;
    auto *model = grid->grid()->model();
    for (int c = 0; c < model->columnCount(); ++c)
        texts << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return texts;
}

// The button `caption` of the shown message dialog whose message reads `lines` (shown one
// under the other).
QAbstractButton *questionButton(const QStringList &lines, const QString &caption)
{
    // Starts from the message and not from the button, since a caption such as "Cancel" can occur
    // elsewhere in the window. From a visible label with the right text it climbs to the nearest
    // ancestor that has a "dialogKind" property and takes the button from there.
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *label = qobject_cast<QLabel *>(widget);
        if (!label || label->objectName() != QStringLiteral("message") || !label->isVisible())
            continue;
        const QString text = label->text();
        // Each line is looked for separately, so it doesn't matter how the label joins them.
        if (!std::ranges::all_of(lines, [&](const QString &line) { return text.contains(line); }))
            continue;
        for (QWidget *panel = label->parentWidget(); panel; panel = panel->parentWidget())
            if (panel->property("dialogKind").isValid()) {
                for (QAbstractButton *button : panel->findChildren<QAbstractButton *>())
                    if (button->isVisible() && button->text() == caption)
                        return button;
                // Only the nearest dialog panel is searched; if it lacks the button, the scan goes
                // on with the next label.
                break;
            }
    }
    return nullptr;
}

// Walks through the three tabs, adds and saves a reading, declines the follow-up question and
// finally opens the linked asset. The reading count carries the check: 3 from the fixture, 4 after
// the addition, 4 in the request and 4 once read back.
TEST(LogbookReadingsFixtureTest, PumpHoursShowsItsReadingsAndSavesAnAddedOne)
{
    // The order of these locals matters: they are destroyed in reverse, so the window goes first,
    // then the installed inputs, and the client with its server last.
    app_testing::WiredClient client;
    ReadingsInputsInstalled inputs;
    app_testing::RouteWindow window(QSize(1300, 1100));
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_LogBook, {.id = 1}));
    QPointer<pages::ObjectPage> page = window.showObject(key);
    ASSERT_TRUE(page);
    custom_fields::LogReadingsRecordTabsWidget *input = nullptr;
    // The input is looked up again on each turn because the form may replace it while it loads;
    // the wait ends only with a tab bar present and the page settled.
    ASSERT_TRUE(waitUntil([&] {
        input = page ? page->findChild<custom_fields::LogReadingsRecordTabsWidget *>() : nullptr;
        return input && input->tabBar() && app_testing::settled(*page);
    })) << "the readings field shows once the unit list has arrived";
    const QPointer<custom_fields::LogReadingsRecordTabsWidget> shown(input);
    auto *grid = input->readingsGrid();
    EXPECT_EQ(captions(grid), (QStringList{" ", "Date", "Reading (h)", "Vibration (mm/s)", "Hours (h)"}));
    EXPECT_EQ(grid->grid()->model()->rowCount(), 3);
    EXPECT_TRUE(waitUntil([&] { return shown && !shown->readings().stdActions().empty(); })) << "standard action 1 is related";
    EXPECT_EQ(client.server().journal(QStringLiteral("KnowledgeBaseService/GetCodeLists")).size() >= 1, true);
    testing_support::saveScreenshot(input, QStringLiteral("logbook_fixture_log_readings"));

    // The tabs are chosen by index: 0 holds the log readings, 1 the assets and 2 the other
    // readings.
    testing_support::runTask(input->tabBar()->bar()->tap(1));
    testing_support::processPendingEvents();
    // The link is a child widget inside a grid row, so the rows are brought up to date before it
    // is looked up by name.
    input->assetsGrid()->grid()->updateVisibleRows();
    testing_support::processPendingEvents();
    auto *assetLink = input->assetsGrid()->findChild<QLabel *>(QStringLiteral("assetLink_0"));
    ASSERT_TRUE(assetLink);
    EXPECT_EQ(assetLink->toolTip(), QStringLiteral("Inlet Pump 1"));
    testing_support::saveScreenshot(input, QStringLiteral("logbook_fixture_assets"));
    testing_support::runTask(input->tabBar()->bar()->tap(2));
    testing_support::processPendingEvents();
    testing_support::saveScreenshot(input, QStringLiteral("logbook_fixture_other_readings"));
    // Back to the readings, whose footer holds the button used next.
    testing_support::runTask(input->tabBar()->bar()->tap(0));
    testing_support::processPendingEvents();

    // "Add Reading", then "Save".
    grid->frozenFooter()->updateVisibleRows();
    testing_support::processPendingEvents();
    auto *add = grid->frozenFooter()->findChild<QPushButton *>(QStringLiteral("addReading"));
    ASSERT_TRUE(add);
    add->click();
    // The new row must appear in the grid (3 + 1 = 4) and also mark the page as changed, since
    // there is nothing to save otherwise.
    ASSERT_TRUE(waitUntil([&] { return shown && grid->grid()->model()->rowCount() == 4 && page->hasUnsavedChanges(); }));
    ASSERT_TRUE(waitUntil([&] { return page->saveControl() != nullptr; }));
    page->saveControl()->press();
    ASSERT_TRUE(waitUntil([&] { return !client.server().journal(QStringLiteral("LogBookService/UpdateLogBookRecord")).isEmpty(); }))
        << "the save is sent";
    const QJsonObject sent =
        client.server().journal(QStringLiteral("LogBookService/UpdateLogBookRecord"))[0].toObject()["request"].toObject();
    EXPECT_TRUE(sent["Changes"].toArray().contains(QStringLiteral("LogbookReadingsRecordSet")));
    // The save carries the whole set and not just the addition: three existing readings, then the
    // new one at index 3, already tied to logbook 1.
    const QJsonArray readings = sent["Updated"].toObject()["LogbookReadingsRecordSet"].toObject()["LogBookReadings"].toArray();
    ASSERT_EQ(readings.size(), 4);
    EXPECT_EQ(readings[3].toObject()["LogBookID"].toInt(), 1);
    // A missing key differs from 0: no measured value may be sent for a reading nobody has filled
    // in.
    EXPECT_FALSE(readings[3].toObject().contains("Reading")) << "the new reading's values stay unset";

    QAbstractButton *cancel = nullptr;
    // "There is an Action due to be created.\nDo you want to create it now?"
    const QStringList question{QStringLiteral("There is an Action due to be created."),
                               QStringLiteral("Do you want to create it now?")};
    ASSERT_TRUE(waitUntil([&] { return (cancel = questionButton(question, QStringLiteral("Cancel"))) != nullptr; }))
        << "the question about the action due follows";
    testing_support::saveScreenshot(cancel->window(), QStringLiteral("logbook_fixture_action_due"));
    // Declines creating the action. The save itself must still complete, leaving the page settled
    // and without unsaved changes.
    cancel->click();
    EXPECT_TRUE(waitUntil([&] { return page && app_testing::settled(*page) && !page->hasUnsavedChanges(); }));
    // Looked up afresh, because the form may be rebuilt with the saved record and the earlier
    // input be gone.
    custom_fields::LogReadingsRecordTabsWidget *again = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        again = page ? page->findChild<custom_fields::LogReadingsRecordTabsWidget *>() : nullptr;
        return again && again->readingsGrid() && again->readings().readingCount() == 4;
    })) << "the saved reading is read back";

    // The asset's link opens Inlet Pump 1 through the object route, in a tab of its own.
    ASSERT_TRUE(again && again->tabBar());
    testing_support::runTask(again->tabBar()->bar()->tap(1));
    testing_support::processPendingEvents();
    again->assetsGrid()->grid()->updateVisibleRows();
    testing_support::processPendingEvents();
    auto *link = again->assetsGrid()->findChild<QLabel *>(QStringLiteral("assetLink_0"));
    ASSERT_TRUE(link);
    // Counted before the click, so that exactly one additional tab can be told from those already
    // open.
    const std::size_t tabs = window.tabs().openTabs().size();
    shell::Routes::clearTabGuard();
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.tabs().openTabs().size() == tabs + 1; })) << "a tab opens";
    // The new tab is expected at the end of the list; the cast gives null if its body is some
    // other kind of page.
    auto *opened = qobject_cast<pages::ObjectPage *>(window.tabs().openTabs().back().body.data());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->arguments().recordKey.objectKey().objecttype(), miravolt_api::ObjectType_Asset);
    EXPECT_EQ(opened->arguments().recordKey.objectKey().int32value(), 3);
    // Deletes the logbook's page while the window, the inputs and the client it works with still
    // exist.
    delete page.data();
}

} // namespace
