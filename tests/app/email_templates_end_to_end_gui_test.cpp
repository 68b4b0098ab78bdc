// The e-mail merge templates and a standard action's work-order report in the running client
// against the fixture server: "Tools" → "System Tools" → "Email Merge Editor" shows the bodies as
// formatted text and saves what is typed as HTML; standard action 1 shows its work-order report
// as a drop-down of the organisation's reports.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "drawer_tools.h"

#include "custom_fields/email_body_input.h"
#include "custom_fields/work_order_report_input.h"
#include "form/combo_box.h"
#include "form/record_form.h"
#include "meta/keys/object_key.h"
#include "pages/object_page.h"
#include "shell/models/drawer_entries.h"
#include "shell/views/app_drawer.h"
#include "widgets/tabs/tab_controller.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScrollArea>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace email_templates_end_to_end {

using namespace end_to_end_testing;

// Drives the running client through the two e-mail body editors and through one standard action's
// report drop-down. Both tests sign in first and then poll with waitUntil, because pages, rows and
// inputs turn up some time after the step that asks for them. The helpers give back null or false
// instead of asserting, so the test that calls them decides what fails. The first test follows
// typed text from the editor through the page's save into the request the server journalled; the
// second opens its record directly by key and only reads what is shown.
class EmailTemplatesEndToEnd : public ClientEndToEnd {
protected:
    // The merge editor's page, opened from the drawer's "Tools" → "System Tools".
    pages::ObjectPage *openMergeEditor()
    {
        shell::UtilityList *systemTools = openToolsList(root(), QStringLiteral("SystemTools"));
        if (!systemTools)
            return nullptr;
        shell::Routes::clearTabGuard();
        // The entry is taken by position, so the merge editor has to stay the first row of this
        // list.
        Q_EMIT systemTools->row(0)->tapped();
        pages::ObjectPage *page = nullptr;
        // The page is recognised by its content, a visible page holding a body input, and not by
        // its title. The wait's result is not needed: after a timeout page is still null and the
        // caller asserts on it.
        waitUntil([&] {
            for (auto *candidate : root()->findChildren<pages::ObjectPage *>())
                if (candidate->isVisible() && candidate->findChild<custom_fields::EmailBodyInput *>())
                    page = candidate;
            return page != nullptr;
        });
        return page;
    }

    // The visible body editor of `path` on the page.
    static custom_fields::EmailBodyInput *body(QWidget *page, const std::string &path)
    {
        for (form::RecordField *row : page->findChildren<form::RecordField *>()) {
            const auto attribute = row->fieldState().field().objectAttribute();
            // Rows without an object attribute are passed over before the path is read. The
            // visibility check keeps out rows on a tab that is not in front.
            if (row->isVisible() && attribute && attribute->path() == path)
                if (auto *input = row->findChild<custom_fields::EmailBodyInput *>())
                    return input;
        }
        return nullptr;
    }

    static bool showTab(pages::ObjectPage &page, const std::string &title)
    {
        for (std::size_t i = 0; i < page.tabs().size(); ++i)
            if (page.tabs()[i].title == title && page.tabController()) {
                // True means only that the tab was chosen. Its content may still be on the way, so
                // callers wait for what they need on it.
                page.tabController()->setIndex(int(i));
                return true;
            }
        return false;
    }
};

TEST_F(EmailTemplatesEndToEnd, TheMergeEditorShowsTheBodiesFormattedAndSavesTypedTextAsHtml)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    pages::ObjectPage *page = openMergeEditor();
    ASSERT_TRUE(page) << topTexts().toStdString();

    custom_fields::EmailBodyInput *actions = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (actions = body(page, "actions.text")) != nullptr; }));
    EXPECT_EQ(actions->editor()->toPlainText(), QStringLiteral("Dear team,\n{Action.ActionDescription} has been raised for you."))
        << "the action body is shown as formatted text, not as its tags";
    screenshot(QStringLiteral("email_merge_editor_action"));

    ASSERT_TRUE(showTab(*page, "Work Order"));
    custom_fields::EmailBodyInput *wo = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (wo = body(page, "wo.text")) != nullptr; }));
    EXPECT_EQ(wo->editor()->toPlainText(), QStringLiteral("Please carry out {Action.ActionDescription} by the due date."));

    // Emptied here so that the count of exactly one SaveEmailTemplate call below speaks for this
    // save alone.
    server->control("DELETE", QStringLiteral("journal"));
    wo->editor()->setFocus();
    // Ctrl+End puts the caret behind the last character; without it the typed words could land
    // elsewhere and the joined phrase checked below would not be found.
    QTest::keyClick(wo->editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(wo->editor(), QStringLiteral(" Thank you."));
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) >= 1; })) << saveBadge(page);
    screenshot(QStringLiteral("email_merge_editor_work_order"));
    save(page);
    ASSERT_TRUE(waitUntil([&] { return server->journal(QStringLiteral("MailMergeTextService/SaveEmailTemplate")).size() == 1; }))
        << topTexts().toStdString();
    const QJsonObject sent =
        server->journal(QStringLiteral("MailMergeTextService/SaveEmailTemplate"))[0].toObject()["request"].toObject();
    EXPECT_EQ(sent["context"].toString(), QStringLiteral("WO"));
    const QString html = sent["text"].toString();
    EXPECT_TRUE(html.contains(QStringLiteral("<html>"))) << html.toStdString();
    // The phrase runs across the old end of the text and the typed words. Finding it in the raw
    // HTML means no tag lies between them, so the typing joined the last run of text.
    EXPECT_TRUE(html.contains(QStringLiteral("by the due date. Thank you."))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("font-style:italic"))) << "the formatting goes with it";
}

TEST_F(EmailTemplatesEndToEnd, StandardActionOneShowsItsWorkOrderReportAsADropDown)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    shell::Routes::clearTabGuard();
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_StandardAction, {.id = 1}));
    static_cast<void>(shell::Routes::showObject(shown(root(), QStringLiteral("findToolHeaderView")), QStringLiteral("Service pump"), key));
    ASSERT_TRUE(waitUntil([&] { return desktopTabTitles().contains(QStringLiteral("Service pump")); }))
        << desktopTabTitles().join(", ").toStdString();

    custom_fields::WorkOrderReportInput *input = nullptr;
    form::RecordField *row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto *candidate : root()->findChildren<custom_fields::WorkOrderReportInput *>())
            if (candidate->isVisible() && candidate->loaded())
                input = candidate;
        return input != nullptr;
    })) << topTexts().toStdString();
    // Climbs from the input to the nearest form row around it, which holds the caption; row stays
    // null if there is none.
    for (QWidget *up = input->parentWidget(); up && !row; up = up->parentWidget())
        row = qobject_cast<form::RecordField *>(up);
    ASSERT_TRUE(row);
    EXPECT_EQ(QString::fromStdString(row->fieldState().field().formAttribute()->caption()), QStringLiteral("WO format"));
    EXPECT_EQ(input->box()->closedText(), QStringLiteral("Standard work order"));
    // Scrolls the innermost scroll area around the row, so that the screenshot shows it.
    for (QWidget *up = row->parentWidget(); up; up = up->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(up)) {
            area->ensureWidgetVisible(row);
            break;
        }
    screenshot(QStringLiteral("standard_action_work_order_report"));
    input->box()->openMenu();
    EXPECT_EQ(input->box()->shownTexts(), (QStringList{QStringLiteral("Standard work order"), QStringLiteral("Contractor work order")}));
    input->box()->closeMenu();
}

} // namespace email_templates_end_to_end
