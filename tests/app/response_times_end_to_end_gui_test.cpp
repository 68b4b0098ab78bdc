// The response times of standard defect 1 in the running client against the fixture server:
// the tab "Response Times" shows the asset priorities and both severities with their stored
// cells, collapses and expands a priority, asks before deleting a severity, and a new severity
// "Critical" with 4 days and score 10 for "Urgent" is saved with the defect; the saved
// severity's new id is what the next save sends, so no severity is created twice.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "object_page_steps.h"

#include "explorers/response_time.h"
#include "meta/keys/object_key.h"
#include "form/combo_box.h"
#include "form/growing_text_edit.h"
#include "form/text_field_cell.h"
#include "lists/datatable/data_table_view.h"
#include "widgets/buttons/icon_button.h"

#include <gtest/gtest.h>

namespace response_times_end_to_end {

using namespace end_to_end_testing;

using app_testing::showTab;

QString priorityName(explorers::ResponseTime *grid, int id)
{
    auto *cell = grid->findChild<QWidget *>(QStringLiteral("Priority_%1").arg(id));
    auto *name = cell ? cell->findChild<QLabel *>(QStringLiteral("priorityName")) : nullptr;
    return name ? name->text() : QString();
}

QString cellText(form::BuildTextFieldCell *cell)
{
    return cell ? cell->textController().text() : QString();
}

using UnitBox = form::ComboBox<miravolt_api::CalendarDurationUnit>;

QJsonArray sentSeverities(FixtureServer &server, int save)
{
    const QJsonArray updates = server.journal(QStringLiteral("StandardDefectService/UpdateStandardDefect"));
    if (updates.size() <= save)
        return {};
    const QJsonObject sent = updates[save].toObject()["request"].toObject();
    return sent["Updated"].toObject()["DefectSeverities"].toObject()["Items"].toArray();
}

TEST_F(ClientEndToEnd, TheResponseTimesOfAStandardDefectAreEditedAndSavedWithoutDuplicates)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    shell::Routes::clearTabGuard();
    static_cast<void>(shell::Routes::showObject(
        shown(root(), QStringLiteral("findToolHeaderView")), QStringLiteral("Leak"),
        meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_StandardDefect, {.id = 1}))));
    auto *page = qobject_cast<pages::ObjectPage *>(shown(root(), QStringLiteral("objectPage")));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return app_testing::settled(*page); }));
    QWidget *tab = showTab(*page, "Response Times");
    ASSERT_TRUE(tab) << "the tab of a saved standard defect";
    explorers::ResponseTime *grid = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        grid = tab->findChild<explorers::ResponseTime *>();
        return grid && grid->model().priorities().size() == 3 && grid->severityLabel(2) &&
               grid->responseTimeRow(801, 2) && grid->responseTimeRow(801, 2)->isVisible();
    })) << topTexts().toStdString();

    // The priorities in tree order, all expanded; the severities by their order.
    EXPECT_EQ(priorityName(grid, 802), "Routine");
    EXPECT_EQ(priorityName(grid, 801), "Urgent");
    EXPECT_EQ(priorityName(grid, 803), "Public safety");
    EXPECT_EQ(cellText(grid->severityLabel(1)->nameInput()), "Minor");
    EXPECT_EQ(cellText(grid->severityLabel(2)->nameInput()), "Major");
    EXPECT_FALSE(grid->severityLabel(1)->promoteButton()) << "no Promote on the first column";
    EXPECT_FALSE(grid->severityLabel(2)->demoteButton()) << "no Demote on the last";
    explorers::ResponseTimeRow *urgentMajor = grid->responseTimeRow(801, 2);
    EXPECT_EQ(cellText(urgentMajor->respondIn()), "4");
    EXPECT_EQ(cellText(urgentMajor->score()), "8");
    ASSERT_TRUE(urgentMajor->uom());
    EXPECT_EQ(urgentMajor->uom()->closedText(), "") << "a unit in hours shows no selection";
    EXPECT_EQ(grid->responseTimeRow(802, 1)->uom()->closedText(), "Days");
    screenshot(QStringLiteral("response_times"));

    // Urgent collapses and shows Public safety again; the severity row stays on top.
    auto *urgentArrow = grid->findChild<QWidget *>(QStringLiteral("Priority_801"))
                            ->findChild<explorers::ExpanderIconForTree *>();
    ASSERT_TRUE(urgentArrow);
    EXPECT_EQ(urgentArrow->angle(), 90);
    click(urgentArrow);
    ASSERT_TRUE(waitUntil([&] { return grid->model().priorities().size() == 2; }));
    const auto arrowOf = [&](int id) -> explorers::ExpanderIconForTree * {
        auto *cell = grid->findChild<QWidget *>(QStringLiteral("Priority_%1").arg(id));
        return cell ? cell->findChild<explorers::ExpanderIconForTree *>() : nullptr;
    };
    EXPECT_TRUE(waitUntil([&] { return priorityName(grid, 803).isEmpty() && grid->severityLabel(1); }));
    EXPECT_TRUE(waitUntil([&] { return arrowOf(801) && !arrowOf(801)->turning() && arrowOf(801)->angle() == 0; }))
        << "the arrow turns back to pointing right";
    click(arrowOf(801));
    ASSERT_TRUE(waitUntil([&] { return priorityName(grid, 803) == "Public safety"; }));
    EXPECT_TRUE(waitUntil([&] { return arrowOf(801) && !arrowOf(801)->turning() && arrowOf(801)->angle() == 90; }));

    // Deleting asks; "Cancel" keeps the severity.
    click(grid->severityLabel(1)->deleteButton());
    QAbstractButton *cancel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (cancel = buttonWith(root(), QStringLiteral("Cancel"))) != nullptr; }));
    EXPECT_TRUE(textShown(QStringLiteral("Please confirm the deletion of this Severity")));
    EXPECT_TRUE(buttonWith(root(), QStringLiteral("Confirm")));
    click(cancel);
    ASSERT_TRUE(waitUntil([&] { return !buttonWith(root(), QStringLiteral("Confirm")); }));
    EXPECT_EQ(grid->model().severityIds(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_FALSE(page->hasUnsavedChanges());

    // A new severity: its column at the end, its name input focused.
    click(grid->newSeverityButton());
    // The table makes its cells anew as the column arrives and scrolls: each is looked up again.
    ASSERT_TRUE(waitUntil([&] {
        explorers::SeverityLabel *critical = grid->severityLabel(-1);
        return critical && critical->nameInput()->editor()->hasFocus();
    })) << "the new name takes the focus";
    QTest::keyClicks(grid->severityLabel(-1)->nameInput()->editor(), QStringLiteral("Critical"));
    explorers::ResponseTimeRow *urgentCritical = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (urgentCritical = grid->responseTimeRow(801, -1)) != nullptr; }));
    EXPECT_FALSE(urgentCritical->uom()->isEnabled()) << "no unit before a Respond In";
    typeIntoEditor(urgentCritical->respondIn()->editor(), QStringLiteral("4"));
    EXPECT_TRUE(urgentCritical->uom()->isEnabled());
    auto *units = static_cast<UnitBox *>(urgentCritical->uom());
    units->openMenu();
    EXPECT_EQ(units->shownTexts(), (QStringList{"Days", "Months", "Weeks", "Years", "Working Days"}));
    units->chooseShownRow(0);
    typeIntoEditor(urgentCritical->score()->editor(), QStringLiteral("10"));
    typeIntoEditor(urgentCritical->score()->editor(), QStringLiteral("99999999999"));
    EXPECT_EQ(cellText(urgentCritical->score()), "999999999") << "a digit taking it beyond the field is refused";
    typeIntoEditor(urgentCritical->score()->editor(), QStringLiteral("10"));
    EXPECT_TRUE(page->hasUnsavedChanges());
    screenshot(QStringLiteral("response_times_new_severity"));

    save(page);
    ASSERT_TRUE(waitUntil([&] { return sentSeverities(*server, 0).size() == 3; }));
    const QJsonObject sent = sentSeverities(*server, 0)[2].toObject();
    EXPECT_EQ(sent["SeverityName"].toString(), "Critical");
    EXPECT_EQ(sent["SeverityID"].toInt(), -1);
    const QJsonObject time = sent["ResponseTimes"].toObject()["Items"].toArray()[0].toObject();
    EXPECT_EQ(time["PriorityID"].toInt(), 801);
    EXPECT_EQ(time["RespondIn"].toInt(), 4);
    EXPECT_EQ(time["DurationUnit"].toString(), "CalendarDurationUnit_Day");
    EXPECT_EQ(time["Score"].toInt(), 10);

    // After the save the grid holds the server's id: the next edit and save send it.
    ASSERT_TRUE(waitUntil([&] {
        return app_testing::settled(*page) && !page->hasUnsavedChanges() && grid->responseTimeRow(801, 100);
    })) << topTexts().toStdString();
    typeIntoEditor(grid->responseTimeRow(801, 100)->score()->editor(), QStringLiteral("11"));
    ASSERT_TRUE(waitUntil([&] { return page->hasUnsavedChanges(); }));
    save(page);
    ASSERT_TRUE(waitUntil([&] { return !sentSeverities(*server, 1).isEmpty(); }));
    QStringList ids;
    for (const QJsonValue &severity : sentSeverities(*server, 1))
        ids << QString::number(severity.toObject()["SeverityID"].toInt());
    // Read back by their order, the new severity (order 0) comes first.
    EXPECT_EQ(ids, (QStringList{"100", "1", "2"})) << "no severity is created twice";
}

} // namespace response_times_end_to_end
