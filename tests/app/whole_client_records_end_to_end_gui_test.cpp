// The records commands of the whole client, end to end against the fixture server, each path a
// chain of the steps a user takes where the client offers them: a new asset made from a task
// drawer is found in the list and takes an inspection and a defect; an action made from a
// standard action is completed through its form and its completion reversed; a copied asset is
// moved in the hierarchy and deleted after its confirmation. Each step is saved as a screenshot,
// checks what the user sees and what reached the fixture (once), and the event loop's longest
// gap while the fixture answers is measured step by step.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "hierarchy_rows.h"
#include "object_page_steps.h"
#include "record_page_rows.h"
#include "event_loop_stall_meter.h"
#include "task_drawer_steps.h"

#include "actions/new_asset_form.h"
#include "explorers/hierarchy_browser.h"
#include "form/hierarchy_inputs.h"
#include "lists/object_list.h"
#include "lists/object_list_narrow_layout.h"
#include "lists/object_list_view.h"
#include "lists/object_selector.h"
#include "meta/keys/object_key.h"
#include "pages/object_page.h"
#include "shell/models/routes.h"
#include "widgets/buttons/text_button.h"
#include "widgets/tabs/tab_controller.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QPointer>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <vector>

namespace whole_client_records_end_to_end {

using namespace end_to_end_testing;

class WholeClientRecords : public TaskDrawerEndToEnd {
protected:
    void TearDown() override
    {
        if (!meter)
            return;
        noteStep(QStringLiteral("end"));
        qint64 longest = 0;
        qint64 longestThread = 0;
        for (const Gap &gap : gaps) {
            longest = std::max(longest, gap.real);
            longestThread = std::max(longestThread, gap.thread);
        }
        std::cout << "longest event loop gap " << longest << " ms in real time (" << longestThread
                  << " ms of the UI thread's own time); by step:";
        for (const Gap &gap : gaps)
            std::cout << ' ' << gap.step.toStdString() << '=' << gap.real << '/' << gap.thread;
        std::cout << std::endl;
    }

    // The client started and signed in to the home page; the meter runs from there on.
    void startSignedIn()
    {
        startClient();
        signInToHome();
        meter.emplace();
    }

    // The step's screenshot, with the gaps of the step noted and the meter started again after it
    // (the screenshot is the test's work, no gap of the client's). What the client has posted
    // (a layout, a show) is done first, under the meter, so that the screenshot shows the
    // screen as the user sees it.
    void step(const QString &name)
    {
        testing_support::processPendingEvents();
        noteStep(name);
        screenshot(QStringLiteral("records_") + name);
        meter.emplace();
    }

    void noteStep(const QString &name)
    {
        if (meter)
            gaps.push_back({name, meter->longestMs(), meter->longestThreadMs()});
        meter.reset();
    }

    // The calls of `method` the fixture has recorded, once the first has come.
    QJsonArray calls(const QString &method)
    {
        waitUntil([&] { return !server->journal(method).isEmpty(); });
        return server->journal(method);
    }

    // The one request of `method`; a failure when it did not come or came more than once.
    QJsonObject sentOnce(const QString &method)
    {
        const QJsonArray sent = calls(method);
        EXPECT_EQ(sent.size(), 1) << method.toStdString() << " sent " << sent.size() << " times" << topTexts().toStdString();
        return sent.isEmpty() ? QJsonObject() : sent.last().toObject()["request"].toObject();
    }

    // The drawer's tile `task` on the page of the object, opened as a link does, once the page
    // has loaded its record and the tile can be tapped; none when it does not come.
    QAbstractButton *loadedTask(miravolt_api::ObjectType type, int id, const QString &title, const QString &task)
    {
        if (!openWithTask(type, id, title, task))
            return nullptr;
        QAbstractButton *tile = nullptr;
        waitUntil([&] {
            pages::ObjectPage *page = objectPage(type, [&](int shownId) { return shownId == id; });
            QWidget *drawer = page && app_testing::settled(*page) && shown<form::RecordField>(page, QString(), 0)
                                  ? shown(page, QStringLiteral("recordTaskDrawer"), 0)
                                  : nullptr;
            tile = drawer ? buttonWith(drawer, task) : nullptr;
            return tile && tile->isEnabled();
        });
        return tile && tile->isEnabled() ? tile : nullptr;
    }

    // The row `id` of the drawer's "New" group on the shown object page.
    QAbstractButton *newRow(const QString &id)
    {
        QWidget *page = shown(root(), QStringLiteral("objectPage"));
        QAbstractButton *row = record_page_rows::groupRow(page, QStringLiteral("New"), id);
        if (!row && page) {
            QStringList offered;
            for (QAbstractButton *button : page->findChildren<QAbstractButton *>())
                if (button->objectName().startsWith(QStringLiteral("task")))
                    offered << button->objectName() + (button->isVisible() ? "" : " (hidden)");
            ADD_FAILURE() << "the drawer offers: " << offered.join(", ").toStdString();
        }
        return row;
    }

    // The visible object page of `type` whose id satisfies `accept`, once there is one.
    pages::ObjectPage *objectPage(miravolt_api::ObjectType type, const std::function<bool(int)> &accept)
    {
        pages::ObjectPage *found = nullptr;
        waitUntil([&] {
            found = nullptr;
            for (auto *page : root()->findChildren<pages::ObjectPage *>())
                if (page->isVisible() && page->arguments().recordKey.objectKey().objecttype() == type &&
                    accept(page->arguments().recordKey.objectKey().int32value()))
                    found = page;
            return found != nullptr;
        });
        return found;
    }

    // In the open hierarchy picker: unfolds each of `branches` until `leaf` shows, picks it and
    // answers "Select".
    void pickInHierarchy(const QStringList &branches, const QString &leaf)
    {
        // The picker lays its tree out again as it opens: its browser and button are found
        // afresh after every wait.
        const auto browserNow = [this]() -> explorers::HierarchyBrowser * {
            lists::ObjectSelectorDialog *dialog = lists::openObjectSelectorDialog(root());
            return dialog && dialog->content() ? dialog->content()->findChild<explorers::HierarchyBrowser *>() : nullptr;
        };
        const auto names = [&] { return browserNow() ? rowNames(*browserNow()).join(", ").toStdString() : std::string("no picker"); };
        ASSERT_TRUE(waitUntil([&] { return browserNow() != nullptr; })) << "the picker opens" << topTexts().toStdString();
        for (const QString &branch : branches) {
            ASSERT_TRUE(waitUntil([&] { return browserNow() && rowOf(*browserNow(), branch) >= 0; })) << names();
            if (rowOf(*browserNow(), leaf) < 0)
                clickRow(*browserNow(), branch, true);
        }
        ASSERT_TRUE(waitUntil([&] { return browserNow() && rowOf(*browserNow(), leaf) >= 0; })) << names();
        clickRow(*browserNow(), leaf);
        widgets::TextButton *select = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            lists::ObjectSelectorDialog *dialog = lists::openObjectSelectorDialog(root());
            select = dialog && dialog->content() ? dialog->content()->button(QStringLiteral("Select")) : nullptr;
            return select && !select->isDisabled();
        })) << names();
        click(select);
    }

    // The rows of the open list selector; none while it shows none.
    QListView *selectorRows()
    {
        lists::ObjectSelectorDialog *dialog = lists::openObjectSelectorDialog(root());
        auto *view = dialog && dialog->content() ? dialog->content()->findChild<lists::ObjectListView *>() : nullptr;
        lists::ObjectList *list = view ? view->objectList() : nullptr;
        return list && list->narrowLayout() ? list->narrowLayout()->listView() : nullptr;
    }

    // In the open list selector: picks the row titled `title` and answers "Select".
    void pickInList(const QString &title)
    {
        QListView *rows = nullptr;
        int row = -1;
        ASSERT_TRUE(waitUntil([&] {
            rows = selectorRows();
            row = -1;
            for (int at = 0; rows && rows->model() && at < rows->model()->rowCount(); ++at)
                if (rows->model()->index(at, 0).data().toString() == title)
                    row = at;
            return row >= 0;
        })) << "the selector lists " << title.toStdString() << topTexts().toStdString();
        step(QStringLiteral("selector_") + QString(title).replace(QLatin1Char(' '), QLatin1Char('_')).toLower());
        ASSERT_TRUE(waitUntil([&] {
            rows = selectorRows();
            return rows && rows->model() && rows->model()->rowCount() > row;
        }));
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(row, 0)).center());
        widgets::TextButton *select = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            lists::ObjectSelectorDialog *dialog = lists::openObjectSelectorDialog(root());
            select = dialog && dialog->content() ? dialog->content()->button(QStringLiteral("Select")) : nullptr;
            return select && !select->isDisabled();
        }));
        click(select);
    }

    // The button `text` of a dialog over the page (behind its barrier) or in a window of its own.
    QAbstractButton *answerButton(const QString &text)
    {
        QAbstractButton *button = nullptr;
        waitUntil([&] {
            for (QWidget *barrier : root()->findChildren<QWidget *>(QStringLiteral("dialogBarrier")))
                if (barrier->isVisible() && (button = buttonWith(barrier, text)) != nullptr)
                    return true;
            return (button = dialogButton(text)) != nullptr;
        });
        return button;
    }

    // The message `text` shows, and its "OK" closes it.
    void acknowledge(const QString &text)
    {
        ASSERT_TRUE(waitUntil([&] { return textShown(text); })) << topTexts().toStdString();
        QAbstractButton *ok = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (ok = buttonWith(root(), QStringLiteral("OK"))) != nullptr; }));
        shell::Routes::clearTabGuard();
        click(ok);
        EXPECT_TRUE(waitUntil([&] { return !textShown(text); })) << "the message closes";
    }

    // The rows of the "Assets" tab of `asset`'s page, opened as a link does, once they hold
    // `expected` (or have loaded at all, when it is empty).
    QString childAssets(int asset, const QString &title, const QString &expected)
    {
        shell::Routes::clearTabGuard();
        static_cast<void>(shell::Routes::showObject(
            shown(root(), QStringLiteral("findToolHeaderView")), title,
            meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = asset}))));
        const QPointer<pages::ObjectPage> page = objectPage(miravolt_api::ObjectType_Asset, [&](int id) { return id == asset; });
        if (!page)
            return QStringLiteral("(no page)");
        int index = -1;
        waitUntil([&] {
            for (std::size_t i = 0; page && i < page->tabs().size(); ++i)
                if (page->tabs()[i].id == "Assets")
                    index = int(i);
            return index >= 0 && page && page->tabController();
        });
        if (index < 0 || !page)
            return QStringLiteral("(no Assets tab)");
        page->tabController()->setIndex(index);
        QString rows;
        waitUntil([&] {
            QTableView *grid = page ? gridOf(page) : nullptr;
            rows = grid ? rowTexts(grid).join(QStringLiteral(" / ")) : QString();
            return grid && grid->model()->rowCount() > 0 && rows.contains(expected);
        });
        return rows;
    }

    struct Gap {
        QString step;
        qint64 real = 0;
        qint64 thread = 0;
    };
    std::optional<StallMeter> meter;
    std::vector<Gap> gaps;
};

TEST_F(WholeClientRecords, ANewAssetFromTheTaskDrawerIsFoundInTheListAndTakesAnInspectionAndADefect)
{
    // A server that offers the condition inspection.
    server->updateSettings(QJsonObject{{"apiVersion", "4.3.9"}});
    ASSERT_NO_FATAL_FAILURE(startSignedIn());

    // "New" › "Asset" on Inlet Pump 1: the form, its type picked in the hierarchy, "Existing".
    ASSERT_TRUE(openWithTask(miravolt_api::ObjectType_Asset, 3, QStringLiteral("Inlet Pump 1"), QStringLiteral("New")));
    ASSERT_TRUE(newRow(QStringLiteral("new_asset"))) << "the drawer's New group offers Asset";
    step(QStringLiteral("new_group"));
    shell::Routes::clearTabGuard();
    click(newRow(QStringLiteral("new_asset")));
    QPointer<actions::NewAssetForm> form;
    ASSERT_TRUE(waitUntil([&] { return (form = shown<actions::NewAssetForm>(root(), QStringLiteral("NewAssetForm"), 0)) != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return labelWith(form, QStringLiteral("Inlet Pump 1")) != nullptr; })) << "the launching asset as parent";
    root()->activateWindow();
    QTest::mouseClick(form->typeInput(), Qt::LeftButton, {}, form->typeInput()->rect().center());
    ASSERT_NO_FATAL_FAILURE(pickInHierarchy({QStringLiteral("Site"), QStringLiteral("Building")}, QStringLiteral("Pump")));
    ASSERT_TRUE(waitUntil([&] { return form && form->statusField()->isVisible(); })) << topTexts().toStdString();
    QRadioButton *existing = form->statusOptions().back();
    ASSERT_EQ(existing->text(), QStringLiteral("Existing"));
    QTest::mouseClick(existing, Qt::LeftButton, {}, QPoint(8, existing->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return form && form->tickButton() != nullptr; }));
    step(QStringLiteral("new_asset_form"));
    server->control("DELETE", QStringLiteral("journal"));
    click(form->tickButton()->button());
    pages::ObjectPage *created = objectPage(miravolt_api::ObjectType_Asset, [](int id) { return id >= 100; });
    ASSERT_TRUE(created) << "the new asset's page opens: " << desktopTabTitles().join(", ").toStdString() << topTexts().toStdString();
    const int assetId = created->arguments().recordKey.objectKey().int32value();
    const QPointer<pages::ObjectPage> createdPage(created);
    EXPECT_TRUE(waitUntil([&] { return desktopTabTitles().contains(QStringLiteral("New Pump")); })) << desktopTabTitles().join(", ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("NewAssetForm"), 0); })) << "the form closes";
    const QJsonObject asset = sentOnce(QStringLiteral("AssetService/CreateAsset"));
    EXPECT_EQ(asset["TypeID"].toInt(), 3);
    EXPECT_EQ(asset["AssetDescription"].toString(), QStringLiteral("New Pump"));
    EXPECT_TRUE(waitUntil([&] { return createdPage && fieldText(createdPage, "AssetDescription") == QStringLiteral("New Pump"); }))
        << "the page shows the new asset";
    step(QStringLiteral("new_asset_opened"));

    // The find box finds it by its id, and its row opens its page.
    shell::Routes::clearTabGuard();
    findAsset(QString::number(assetId));
    QWidget *list = listPage();
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitUntil([&] { return rowsAre(gridOf(listPage()), {QStringLiteral("New Pump")}); }))
        << rowTexts(gridOf(listPage())).join(QLatin1Char('\n')).toStdString();
    step(QStringLiteral("new_asset_in_list"));
    QWidget *page = openRow(QStringLiteral("New Pump"));
    ASSERT_TRUE(page) << "the row opens the new asset";

    // "New" › "Condition Inspection": its dialog, sent with "Save".
    QAbstractButton *inspection = newRow(QStringLiteral("new_condition_inspection"));
    ASSERT_TRUE(inspection) << "the drawer's New group offers the condition inspection";
    shell::Routes::clearTabGuard();
    click(inspection);
    QPointer<QWidget> dialog = shown(root(), QStringLiteral("CommandForRecordModelPage"));
    ASSERT_TRUE(dialog) << topTexts().toStdString();
    QWidget *notes = nullptr;
    ASSERT_TRUE(waitUntil([&] { return dialog && (notes = fieldEdit(dialog, "Inspection.InspectionNotes")) != nullptr; }));
    typeIntoEditor(notes, QStringLiteral("Bearing noise on the new pump"));
    step(QStringLiteral("inspection_dialog"));
    server->control("DELETE", QStringLiteral("journal"));
    click(buttonWith(dialog, QStringLiteral("Save")));
    EXPECT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("CommandForRecordModelPage"), 0); })) << "the dialog closes";
    const QJsonObject inspected = sentOnce(QStringLiteral("AssetService/NewConditionInspection"));
    EXPECT_EQ(inspected["AssetObjectKey"].toObject()["int32Value"].toInt(), assetId);
    EXPECT_EQ(inspected["Inspection"].toObject()["InspectionNotes"].toString(), QStringLiteral("Bearing noise on the new pump"));
    step(QStringLiteral("inspection_sent"));

    // "New" › "Defect": the standard defect of the pump's type picked, the defect made on the
    // new asset and its page opened.
    ASSERT_TRUE(openWithTask(miravolt_api::ObjectType_Asset, assetId, QStringLiteral("New Pump"), QStringLiteral("New")));
    server->control("DELETE", QStringLiteral("journal"));
    QAbstractButton *defect = newRow(QStringLiteral("new_defect_for_asset"));
    ASSERT_TRUE(defect) << "the drawer's New group offers the defect";
    shell::Routes::clearTabGuard();
    click(defect);
    ASSERT_TRUE(waitUntil([&] { return lists::openObjectSelectorDialog(root()) != nullptr; })) << topTexts().toStdString();
    QString firstDefect;
    ASSERT_TRUE(waitUntil([&] {
        QListView *items = selectorRows();
        if (items && items->model() && items->model()->rowCount() > 0)
            firstDefect = items->model()->index(0, 0).data().toString();
        return !firstDefect.isEmpty();
    })) << "the selector lists the standard defects" << topTexts().toStdString();
    ASSERT_NO_FATAL_FAILURE(pickInList(firstDefect));
    // A standard defect with a default standard action asks whether to make it too: "NO".
    pages::ObjectPage *defectPage = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto *candidate : root()->findChildren<pages::ObjectPage *>())
            if (candidate->isVisible() && candidate->arguments().recordKey.objectKey().objecttype() == miravolt_api::ObjectType_Defect)
                defectPage = candidate;
        if (defectPage)
            return true;
        for (QWidget *barrier : root()->findChildren<QWidget *>(QStringLiteral("dialogBarrier")))
            if (barrier->isVisible())
                if (QAbstractButton *no = buttonWith(barrier, QStringLiteral("NO")))
                    click(no);
        if (QAbstractButton *no = dialogButton(QStringLiteral("NO")))
            click(no);
        return false;
    })) << "the new defect's page opens: " << desktopTabTitles().join(", ").toStdString() << topTexts().toStdString();
    const QPointer<pages::ObjectPage> shownDefect(defectPage);
    const QJsonObject made = sentOnce(QStringLiteral("AssetService/CreateDefectForAsset"));
    EXPECT_EQ(made["AssetObjectKey"].toObject()["int32Value"].toInt(), assetId) << QJsonDocument(made).toJson().toStdString();
    EXPECT_TRUE(made.contains(QStringLiteral("StdDefectID"))) << QJsonDocument(made).toJson().toStdString();
    EXPECT_FALSE(made["CreateDefaultStandardAction"].toBool()) << "the question was answered NO";
    EXPECT_TRUE(waitUntil([&] { return shownDefect && fieldText(shownDefect, "DefectDescription") == firstDefect; }))
        << "the page shows the new defect";
    EXPECT_TRUE(waitUntil([&] { return desktopTabTitles().contains(firstDefect); }))
        << "its tab is named after it: " << desktopTabTitles().join(", ").toStdString();
    step(QStringLiteral("defect_opened"));
}

TEST_F(WholeClientRecords, AnActionFromAStandardActionIsCompletedThroughItsFormAndTheCompletionReversed)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn());

    // "New" › "Action" on Inlet Pump 1, from the standard action "Pump overhaul".
    ASSERT_TRUE(openWithTask(miravolt_api::ObjectType_Asset, 3, QStringLiteral("Inlet Pump 1"), QStringLiteral("New")));
    server->control("DELETE", QStringLiteral("journal"));
    QAbstractButton *action = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QWidget *page = shown(root(), QStringLiteral("objectPage"), 0);
        QWidget *drawer = page ? shown(page, QStringLiteral("recordTaskDrawer"), 0) : nullptr;
        if (!drawer)
            return false;
        if ((action = buttonWith(drawer, QStringLiteral("Action"))))
            return true;
        record_page_rows::unfoldGroup(drawer, QStringLiteral("New"));
        return false;
    })) << "the drawer's New group offers Action";
    shell::Routes::clearTabGuard();
    click(action);
    ASSERT_NO_FATAL_FAILURE(pickInList(QStringLiteral("Pump overhaul")));
    pages::ObjectPage *created = objectPage(miravolt_api::ObjectType_Action, [](int id) { return id >= 100; });
    ASSERT_TRUE(created) << "the new action's page opens" << topTexts().toStdString();
    const int actionId = created->arguments().recordKey.objectKey().int32value();
    EXPECT_TRUE(waitUntil([&] {
        pages::ObjectPage *page = objectPage(miravolt_api::ObjectType_Action, [&](int id) { return id == actionId; });
        return page && fieldText(page, "ActionDescription") == QStringLiteral("Pump overhaul");
    })) << "the page shows the new action";
    EXPECT_TRUE(waitUntil([&] { return desktopTabTitles().contains(QStringLiteral("Pump overhaul")); }))
        << "its tab is named after it: " << desktopTabTitles().join(", ").toStdString();
    const QJsonObject made = sentOnce(QStringLiteral("AssetService/CreateActionForAsset"));
    EXPECT_EQ(made["StdActionID"].toInt(), 21);
    EXPECT_EQ(made["AssetObjectKey"].toObject()["int32Value"].toInt(), 3);
    step(QStringLiteral("action_from_standard_action"));

    // "Complete Action": the completion form, its notes, "Complete". The action, not issued,
    // offers its issue and not the reversal.
    QAbstractButton *complete =
        loadedTask(miravolt_api::ObjectType_Action, actionId, QStringLiteral("Pump overhaul"), QStringLiteral("Complete Action"));
    ASSERT_TRUE(complete) << "the new action's drawer offers Complete Action";
    QWidget *drawer = shown(shown(root(), QStringLiteral("objectPage")), QStringLiteral("recordTaskDrawer"));
    ASSERT_TRUE(drawer);
    EXPECT_TRUE(buttonWith(drawer, QStringLiteral("Issue Work Order")));
    EXPECT_FALSE(buttonWith(drawer, QStringLiteral("Reverse Issue Work Order")));
    click(complete);
    QPointer<QWidget> dialog = shown(root(), QStringLiteral("CommandForRecordModelPage"));
    ASSERT_TRUE(dialog) << topTexts().toStdString();
    QWidget *notes = nullptr;
    ASSERT_TRUE(waitUntil([&] { return dialog && (notes = fieldEdit(dialog, "Command.CompletionOptions.CompletionNotes")) != nullptr; }))
        << topTexts().toStdString();
    EXPECT_TRUE(waitUntil([&] { return dialog && labelWith(dialog, QStringLiteral("Pump overhaul")); })) << "the group is the action's name";
    typeIntoEditor(notes, QStringLiteral("Overhauled and run in"));
    QAbstractButton *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        confirm = dialog ? buttonWith(dialog, QStringLiteral("Complete")) : nullptr;
        return confirm && confirm->isEnabled();
    })) << topTexts().toStdString();
    step(QStringLiteral("completion_form"));
    server->control("DELETE", QStringLiteral("journal"));
    ASSERT_TRUE(dialog);
    click(buttonWith(dialog, QStringLiteral("Complete")));
    EXPECT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("CommandForRecordModelPage"), 0); })) << "the form closes";
    const QJsonObject options = sentOnce(QStringLiteral("ActionService/CompleteAction"))["CompletionOptions"].toObject();
    EXPECT_EQ(options["ActionID"].toInt(), actionId);
    EXPECT_EQ(options["CompletionNotes"].toString(), QStringLiteral("Overhauled and run in"));
    step(QStringLiteral("completion_sent"));
    // The completion's job is followed until it ends; the page is read only meanwhile.
    EXPECT_TRUE(waitUntil([&] { return textShown(QStringLiteral("Completing ...")); }, 5'000)) << topTexts().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !textShown(QStringLiteral("Completing ...")); }, 30'000)) << "the completion's job ends";

    // The completed action's drawer offers "Reverse Completion"; its confirmation reverses it.
    server->control("DELETE", QStringLiteral("journal"));
    QAbstractButton *reverse =
        loadedTask(miravolt_api::ObjectType_Action, actionId, QStringLiteral("Pump overhaul"), QStringLiteral("Reverse Completion"));
    ASSERT_TRUE(reverse) << "the completed action's drawer offers Reverse Completion";
    click(reverse);
    ASSERT_TRUE(answerButton(QStringLiteral("Reverse Completion"))) << "the confirmation shows" << topTexts().toStdString();
    step(QStringLiteral("reverse_completion_confirmation"));
    click(answerButton(QStringLiteral("Reverse Completion")));
    EXPECT_EQ(sentOnce(QStringLiteral("ActionService/ReverseActionCompletion"))["ActionID"].toInt(), actionId);
    EXPECT_TRUE(loadedTask(miravolt_api::ObjectType_Action, actionId, QStringLiteral("Pump overhaul"), QStringLiteral("Complete Action")))
        << "the reopened action can be completed again";
    step(QStringLiteral("completion_reversed"));
    // Reopened, the action's fields can be edited again.
    EXPECT_TRUE(waitUntil([&] {
        pages::ObjectPage *page = objectPage(miravolt_api::ObjectType_Action, [&](int id) { return id == actionId; });
        form::RecordField *row = page ? app_testing::formRow(*page, "ActionDescription") : nullptr;
        return row && !row->fieldState().readOnly();
    })) << "the description is editable again";
}

TEST_F(WholeClientRecords, ACopiedAssetIsMovedInTheHierarchyAndDeletedAfterItsConfirmation)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    ASSERT_NO_FATAL_FAILURE(openAssetList());
    step(QStringLiteral("asset_list"));

    // "Copy" on Inlet Pump 2, under Pump Station North: the copy's page opens.
    ASSERT_TRUE(openRow(QStringLiteral("Inlet Pump 2")));
    root()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root()));
    server->control("DELETE", QStringLiteral("journal"));
    QAbstractButton *copy = loadedTask(miravolt_api::ObjectType_Asset, 4, QStringLiteral("Inlet Pump 2"), QStringLiteral("Copy"));
    ASSERT_TRUE(copy);
    click(copy);
    EXPECT_TRUE(waitUntil([&] { return textShown(QStringLiteral("Copy Asset")); })) << topTexts().toStdString();
    ASSERT_NO_FATAL_FAILURE(pickInHierarchy({}, QStringLiteral("Pump Station North")));
    const QJsonObject copied = sentOnce(QStringLiteral("AssetService/CopyAsset"));
    EXPECT_EQ(copied["ParentID"].toInt(), 2);
    EXPECT_EQ(copied["AssetObjectKeys"].toArray(), (QJsonArray{QJsonObject{{"objectType", "ObjectType_Asset"}, {"int32Value", 4}}}));
    step(QStringLiteral("copy_done"));
    ASSERT_NO_FATAL_FAILURE(acknowledge(QStringLiteral("The copy operation completed successfully.")));
    pages::ObjectPage *copyPage = objectPage(miravolt_api::ObjectType_Asset, [](int id) { return id >= 100; });
    ASSERT_TRUE(copyPage) << "the copy's page opens: " << desktopTabTitles().join(", ").toStdString();
    const int copyId = copyPage->arguments().recordKey.objectKey().int32value();
    step(QStringLiteral("copy_opened"));

    // "Move" on the copy, under the Depot: the Depot's child assets list it.
    root()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root()));
    server->control("DELETE", QStringLiteral("journal"));
    QAbstractButton *move = loadedTask(miravolt_api::ObjectType_Asset, copyId, QStringLiteral("Inlet Pump 2"), QStringLiteral("Move"));
    ASSERT_TRUE(move);
    click(move);
    EXPECT_TRUE(waitUntil([&] { return textShown(QStringLiteral("Move Asset")); })) << topTexts().toStdString();
    ASSERT_NO_FATAL_FAILURE(pickInHierarchy({}, QStringLiteral("Depot")));
    const QJsonObject moved = sentOnce(QStringLiteral("AssetService/MoveAsset"));
    EXPECT_EQ(moved["ParentID"].toInt(), 7);
    EXPECT_EQ(moved["AssetObjectKeys"].toArray(),
              (QJsonArray{QJsonObject{{"objectType", "ObjectType_Asset"}, {"int32Value", copyId}}}));
    step(QStringLiteral("move_done"));
    ASSERT_NO_FATAL_FAILURE(acknowledge(QStringLiteral("The move operation completed successfully.")));
    const QString depotChildren = childAssets(7, QStringLiteral("Depot"), QStringLiteral("Inlet Pump 2"));
    EXPECT_TRUE(depotChildren.contains(QStringLiteral("Inlet Pump 2"))) << depotChildren.toStdString();
    step(QStringLiteral("moved_under_depot"));
    closeTab(QStringLiteral("Depot"));

    // "Delete" on the copy, after its confirmation: its tab closes and the Depot lists it no more.
    server->control("DELETE", QStringLiteral("journal"));
    QAbstractButton *remove = loadedTask(miravolt_api::ObjectType_Asset, copyId, QStringLiteral("Inlet Pump 2"), QStringLiteral("Delete"));
    ASSERT_TRUE(remove);
    const int tabsBefore = int(desktopTabTitles().size());
    click(remove);
    ASSERT_TRUE(waitUntil([&] { return textShown(QStringLiteral("Please confirm the deletion of this Asset")); })) << topTexts().toStdString();
    EXPECT_TRUE(answerButton(QStringLiteral("Cancel")));
    ASSERT_TRUE(answerButton(QStringLiteral("Confirm Deletion")));
    step(QStringLiteral("delete_confirmation"));
    EXPECT_TRUE(server->journal(QStringLiteral("AssetService/DeleteAsset")).isEmpty()) << "nothing is deleted before the confirmation";
    click(answerButton(QStringLiteral("Confirm Deletion")));
    EXPECT_EQ(sentOnce(QStringLiteral("AssetService/DeleteAsset"))["AssetObjectKeys"].toArray(),
              (QJsonArray{QJsonObject{{"objectType", "ObjectType_Asset"}, {"int32Value", copyId}}}));
    EXPECT_TRUE(waitUntil([&] { return int(desktopTabTitles().size()) == tabsBefore - 1; }))
        << "the copy's tab closes: " << desktopTabTitles().join(", ").toStdString();
    const QString afterDelete = childAssets(7, QStringLiteral("Depot"), QString());
    EXPECT_FALSE(afterDelete.contains(QStringLiteral("Inlet Pump 2"))) << afterDelete.toStdString();
    step(QStringLiteral("deleted"));
}

} // namespace whole_client_records_end_to_end
