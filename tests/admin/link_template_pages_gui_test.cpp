// The link template page and form in a window, over a service the tests answer by hand: the
// table's columns, texts and widths, the "New Link Template" gate, opening a template and the
// reload when the route returns, the delete under its veil with its error dialog, the new
// form's fields, its app-bar buttons and veil, the evaluation beside the fields, the object
// type selector and which evaluated links are opened.
#include "admin/link_template_management_page.h"
#include "admin/link_template_page_parts.h"
#include "admin/new_link_template_form.h"
#include "admin/version_one_uuid.h"

#include "../shell/recording_launcher.h"
#include "fake_link_template_service.h"

#include "api/signin/session_store.h"
#include "form/growing_text_edit.h"
#include "form/text_field_cell.h"
#include "lists/datatable/custom_data_table.h"
#include "lists/list_item_tile.h"
#include "lists/object_selector.h"
#include "platform/url_launcher.h"
#include "shell/models/routes.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/buttons/text_button.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/display/progress_circle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace link_template_pages_gui_test {

using admin::CustomHyperlinkTemplateManagementPage;
using admin::LinkTemplate;
using admin::LinkTemplateAction;
using admin::NewCustomHyperlinkTemplateForm;
using admin_testing::failureOf;
using admin_testing::FakeLinkTemplateService;
using admin_testing::linkTemplateOf;
using lists::datatable::DataTableDataSource;
using testing_support::processPendingEvents;

// The pending events, and the deletes the event loop would have done by then (the widgets the
// table lets go of are deleted later).
void settle()
{
    processPendingEvents();
    // processEvents() alone leaves deletes asked for with deleteLater() pending when it is called
    // outside a running event loop. The null receiver sends them for all objects. They come second
    // because the events handled above may ask for further deletes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
using Field = NewCustomHyperlinkTemplateForm::Field;

// A session whose services profile has `role`.
api::SessionModel linkTemplateSession(api::Role role)
{
    // The connected session supplies everything but the services part. Its fields are copied, the
    // services session is replaced by one that carries the profile, and a new model is built from
    // the result.
    const api::SessionModel base =
        testing_support::connectedSessionModel(QUrl("http://127.0.0.1:9"), QStringLiteral("token"), {});
    api::ProfileInfo profile;
    profile.id = "u1";
    profile.username = "demo@harbourside.test";
    profile.role = role;
    api::SessionModel::Fields fields = base.fields();
    fields.servicesSession = api::MiravoltServicesSession(
        api::MiravoltServicesSession::Fields{.sessionInfo = base.apiSession()->sessionInfo(),
                                             .accessToken = QStringLiteral("services"),
                                             .profile = profile});
    return api::SessionModel(std::move(fields));
}

// Keeps every route it is asked for open until the test closes it, as a pushed page does.
class HeldRoutes final : public shell::RoutePresenter {
public:
    // The presenter is registered for the whole program, so an instance must be alive before a
    // press opens a route. The destructor takes the registration back, so no pointer to a finished
    // test's object remains.
    HeldRoutes() { shell::setRoutePresenter(this); }
    ~HeldRoutes() override { shell::setRoutePresenter(nullptr); }

    // Records the request, builds the page at once and then stays suspended, so the caller sees a
    // route that is still open. It returns when closeAll() completes the matching entry of m_open,
    // and the caller goes on with what it does after a route, such as reloading its list.
    QCoro::Task<void> present(QWidget *context, shell::RouteRequest request) override
    {
        requests.push_back(request);
        pages.emplace_back(request.builder(context));
        meta::Completion<> closed;
        // The stored copy stands for the same completion as the one awaited below, and it has to
        // be in the list before the coroutine suspends, or closeAll() could not find it.
        m_open.push_back(closed);
        co_await closed;
    }
    void closeAll()
    {
        // The list is moved out before anything is completed. Completing a route may resume its
        // caller, which may present another route and append to m_open; looping over m_open itself
        // could then use invalid iterators.
        std::vector<meta::Completion<>> open = std::move(m_open);
        m_open.clear();
        for (meta::Completion<> &route : open)
            route.complete();
    }

    std::vector<shell::RouteRequest> requests;
    // The entry at an index belongs to the request at the same index. The pages are owned here and
    // outlive closeAll(), so a test may still look at a form after its route has returned.
    std::vector<std::unique_ptr<QWidget>> pages;

private:
    std::vector<meta::Completion<>> m_open;
};

// Gives each test a fake service, an administrator's session and a window. Tests fill the service
// first, then show a page, then act on it through the helpers, which settle after each action.
// With answerAtOnce set the service replies by itself; without it a call waits for
// service.answer(), which lets a test look at the state in between.
class LinkTemplatePageGuiTest : public ::testing::Test {
protected:
    LinkTemplatePageGuiTest() { window.resize(1400, 700); }

    CustomHyperlinkTemplateManagementPage *showPage()
    {
        // The window owns the page. The page is shown explicitly as well, because a child created
        // under an already visible window stays hidden until show() is called, as happens to the
        // second page of the role test.
        auto *page = new CustomHyperlinkTemplateManagementPage(&window);
        page->resize(window.size());
        window.show();
        page->show();
        settle();
        return page;
    }

    static QAbstractItemView *view(CustomHyperlinkTemplateManagementPage *page) { return page->table()->table(); }
    static QHeaderView *header(CustomHyperlinkTemplateManagementPage *page)
    {
        return page->table()->table()->tableHeader();
    }
    static DataTableDataSource *source(CustomHyperlinkTemplateManagementPage *page)
    {
        return page->table()->dataSource();
    }
    static QStringList columnTexts(CustomHyperlinkTemplateManagementPage *page, int column)
    {
        QStringList texts;
        // rowCount() includes the last row, which holds the "New Link Template" button and has no
        // text. The expected lists therefore end with an empty string.
        for (int row = 0; row < source(page)->rowCount(); ++row)
            texts << source(page)->index(row, column).data().toString();
        return texts;
    }
    static void clickCell(CustomHyperlinkTemplateManagementPage *page, int row, int column)
    {
        QAbstractItemView *table = view(page);
        // visualRect() gives viewport coordinates, so the click goes to the viewport and not to
        // the table itself.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(source(page)->index(row, column)).center());
        settle();
    }
    static void hover(CustomHyperlinkTemplateManagementPage *page, int row)
    {
        QAbstractItemView *table = view(page);
        // From below the rows, so that the move is one even when the pointer rests on the row.
        QTest::mouseMove(table->viewport(), QPoint(4, table->viewport()->height() - 4));
        settle();
        QTest::mouseMove(table->viewport(), table->visualRect(source(page)->index(row, 1)).center());
        settle();
        // The delete button is a cell widget made for the hovered row. The visible rows are
        // updated here so that cellWidget() finds it directly after this call.
        page->table()->table()->updateVisibleRows();
    }
    QWidget *dialogShown()
    {
        // Dialogs share one object name, and a closed one may still exist while it waits for its
        // deletion, so just a visible one counts. The result is null when none is shown.
        for (QWidget *dialog : window.findChildren<QWidget *>(QStringLiteral("commonDialog")))
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    static QStringList labelsOf(QWidget *root)
    {
        QStringList texts;
        for (QLabel *label : root->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }
    static QAbstractButton *buttonCalled(QWidget *root, const QString &text)
    {
        // The text must match exactly; the first match wins and null means there is none.
        for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
            if (button->text() == text)
                return button;
        return nullptr;
    }

    // The order of these members matters. They are destroyed from the bottom up, so the window
    // goes first with the pages it owns, then the session, then the installation of the service,
    // and last the service itself.
    FakeLinkTemplateService service;
    admin::ScopedLinkTemplateService installed{service};
    testing_support::ScopedSession session{linkTemplateSession(api::Role::Customer_Administrator)};
    QWidget window;
};

TEST_F(LinkTemplatePageGuiTest, SevenColumnsTheTypeNamesAndLongTextsCutAt300)
{
    // The replies come without answer(), so the table is filled by the time showPage() returns.
    service.answerAtOnce = true;
    LinkTemplate untyped = linkTemplateOf("b", "Drawing");
    // Without an object type the column must read "None" instead of staying blank.
    untyped.clear_objecttype();
    // Both wider than 300 pixels at their natural width.
    const QString fifty(50, QLatin1Char('e'));
    // The two texts lie on either side of the limit: 50 characters are still shown whole, while 51
    // are held to the box of 300 pixels.
    const QString fiftyOne(51, QLatin1Char('e'));
    untyped.set_titleexpression(fifty.toStdString());
    untyped.set_linkexpression(fiftyOne.toStdString());
    service.templates = {linkTemplateOf("a", "Register"), untyped};
    CustomHyperlinkTemplateManagementPage *page = showPage();
    EXPECT_EQ(service.methods(), (std::vector<std::string>{"GetHyperlinks"})) << "loaded when first shown";

    QStringList headers;
    for (int c = 0; c < source(page)->columnCount(); ++c)
        headers << source(page)->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headers, (QStringList{"Definition Name", "Object Type", "Is this link available?",
                                    "Is this link enabled?", "Link Title", "Link Value", " "}));
    EXPECT_EQ(header(page)->height(), 60) << "the heading row";
    EXPECT_EQ(columnTexts(page, 0), (QStringList{"Register", "Drawing", ""})) << "two rows and the last row";
    EXPECT_EQ(columnTexts(page, 1), (QStringList{"Asset", "None", ""}));

    // 50 characters keep their natural width; 51 are cut to 300 with an ellipsis.
    EXPECT_EQ(page->shownCellText(1, 4), fifty);
    const QString cut = page->shownCellText(1, 5);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    // Replacing one letter by the ellipsis would still leave 51 characters, so a smaller size
    // proves that at least two letters gave way.
    EXPECT_LT(cut.size(), 51);
    const QStyleOptionViewItem option;
    QAbstractItemDelegate *titles = view(page)->itemDelegateForColumn(4);
    QAbstractItemDelegate *links = view(page)->itemDelegateForColumn(5);
    // The cell padding applies on both sides, so it is counted twice in each width below.
    const int padding = 2 * lists::datatable::CustomDataTable::cellPadding;
    EXPECT_EQ(links->sizeHint(option, source(page)->index(1, 5)).width(), 300 + padding);
    QFont font = view(page)->font();
    // The text is measured at 14 pixels, the size the cells are drawn in; with the view's own size
    // the expected widths would not match the delegate's.
    font.setPixelSize(14);
    // The size hint is one pixel more than the text and its padding. The next check shows the
    // effect: at the column's final width elidedText() returns the text unchanged.
    EXPECT_EQ(titles->sizeHint(option, source(page)->index(1, 4)).width(),
              QFontMetrics(font).horizontalAdvance(fifty) + padding + 1);
    EXPECT_EQ(QFontMetrics(font).elidedText(fifty, Qt::ElideRight, header(page)->sectionSize(4) - padding), fifty)
        << "the natural width shows the whole text";
    EXPECT_GE(header(page)->sectionSize(4), QFontMetrics(font).horizontalAdvance(fifty) + padding)
        << "the natural width";
    EXPECT_GE(header(page)->sectionSize(5), 300 + padding);
    // Together with the line above this holds the column between 300 and 340 pixels plus padding,
    // so it follows the box of the text and does not take up the spare width of the window.
    EXPECT_LT(header(page)->sectionSize(5), 300 + padding + 40) << "the long text's column is as wide as its box";

    // No row is ever marked selected.
    clickCell(page, 0, 6);
    for (int row = 0; row < source(page)->rowCount(); ++row)
        EXPECT_FALSE(source(page)->index(row, 0).data(DataTableDataSource::SelectedRole).toBool()) << row;
    EXPECT_FALSE(view(page)->selectionModel()->hasSelection());

    // The delete button shows on the hovered row only.
    hover(page, 1);
    EXPECT_TRUE(page->table()->table()->cellWidget(1, 6));
    EXPECT_FALSE(page->table()->table()->cellWidget(0, 6));
    auto *remove = page->table()->table()->cellWidget(1, 6)->findChild<QAbstractButton *>("deleteLinkTemplateButton");
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->toolTip(), "Delete Link Template");
    testing_support::saveScreenshot(&window, QStringLiteral("link_templates_table"));
}

TEST_F(LinkTemplatePageGuiTest, AnEmptyListShowsTheHeadingAndTheNewTemplateButton)
{
    service.answerAtOnce = true;
    CustomHyperlinkTemplateManagementPage *page = showPage();
    EXPECT_EQ(source(page)->rowCount(), 1) << "only the last row";
    EXPECT_EQ(header(page)->height(), 60);
    // The button sits in column 0 of the last row. With no templates that is row 0; with one
    // template it is row 1, which is where the next test looks for it.
    QWidget *button = page->table()->table()->cellWidget(0, 0);
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(qobject_cast<QToolButton *>(button)->text(), "New Link Template");
    // The button is a widget and not cell text, so with an empty table nothing but its size hint
    // can make the first column wide enough.
    EXPECT_GE(header(page)->sectionSize(0), button->sizeHint().width()) << "the first column holds the whole button";
    testing_support::saveScreenshot(&window, QStringLiteral("link_templates_empty"));
}

TEST_F(LinkTemplatePageGuiTest, OnlyOrganisationAdministratorsStartNewTemplatesAndTheRoleIsTestedAtThePress)
{
    service.answerAtOnce = true;
    service.templates = {linkTemplateOf("a", "Register")};
    HeldRoutes routes;
    {
        CustomHyperlinkTemplateManagementPage *page = showPage();
        auto *button = qobject_cast<QToolButton *>(page->table()->table()->cellWidget(1, 0));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->toolTip(), "Tap to create new link templates");
        EXPECT_FALSE(button->property("greyed").toBool());
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        ASSERT_EQ(routes.requests.size(), 1u);
        EXPECT_EQ(routes.requests[0].name, "New Link Template");
        EXPECT_EQ(routes.requests[0].semanticLabel, "New Link Template");
        auto *form = dynamic_cast<NewCustomHyperlinkTemplateForm *>(routes.pages[0].get());
        ASSERT_TRUE(form);
        EXPECT_FALSE(form->state().row()) << "an empty form";

        // The role is gone by the time of the press: nothing opens.
        testing_support::ScopedSession customer(linkTemplateSession(api::Role::Customer));
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        EXPECT_EQ(routes.requests.size(), 1u);
        // The open route is completed before its page is deleted, and the page goes before the
        // second one is built, so the window holds a single page in the second half of the test.
        routes.closeAll();
        delete page;
    }
    testing_support::ScopedSession customer(linkTemplateSession(api::Role::Customer));
    CustomHyperlinkTemplateManagementPage *page = showPage();
    auto *button = qobject_cast<QToolButton *>(page->table()->table()->cellWidget(1, 0));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), "You need to be an admin to add new link templates");
    EXPECT_TRUE(button->property("greyed").toBool()) << "label and icon are grey";
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    // The one request is still that of the first page.
    EXPECT_TRUE(routes.requests.size() == 1u) << "a press opens nothing";
    testing_support::saveScreenshot(&window, QStringLiteral("link_templates_not_admin"));

    // Opening and deleting existing templates stay possible.
    clickCell(page, 0, 2);
    ASSERT_EQ(routes.requests.size(), 2u);
    EXPECT_EQ(routes.requests[1].name, "Register");
    hover(page, 0);
    auto *remove = page->table()->table()->cellWidget(0, 6)->findChild<QAbstractButton *>("deleteLinkTemplateButton");
    ASSERT_TRUE(remove);
    QTest::mouseClick(remove, Qt::LeftButton);
    settle();
    // A finished delete is followed by a reload, and with answerAtOnce both have happened by now.
    // The last call is therefore GetHyperlinks and the delete is the one before it.
    EXPECT_EQ(service.calls[service.calls.size() - 2].method, "DeleteHyperlink");
    routes.closeAll();
}

TEST_F(LinkTemplatePageGuiTest, ATapOpensTheTemplateOnACopyAndTheListReloadsWhenTheRouteReturns)
{
    service.answerAtOnce = true;
    service.templates = {linkTemplateOf("a", "Register"), linkTemplateOf("b", "Drawing")};
    HeldRoutes routes;
    CustomHyperlinkTemplateManagementPage *page = showPage();
    clickCell(page, 1, 3);
    ASSERT_EQ(routes.requests.size(), 1u);
    EXPECT_EQ(routes.requests[0].name, "Drawing");
    EXPECT_EQ(routes.requests[0].semanticLabel, "Drawing");
    auto *form = dynamic_cast<NewCustomHyperlinkTemplateForm *>(routes.pages[0].get());
    ASSERT_TRUE(form);
    // The text is set through the form's state. The form's title must follow it while the page's
    // list keeps "Drawing", which would fail if the form were handed a reference to the listed
    // template.
    form->state().setText(admin::LinkTemplateText::Name, QStringLiteral("typed"));
    EXPECT_EQ(page->state().linkDefinitionList()[1].name(), "Drawing") << "the form works on its own copy";
    EXPECT_EQ(form->titleLabel()->text(), "typed");
    EXPECT_EQ(service.calls.size(), 1u) << "no reload while the form is open";

    // The third template is added behind the page's back, so it can appear in the table just
    // through a new load.
    service.templates.push_back(linkTemplateOf("c", "Created in the form"));
    routes.closeAll();
    settle();
    // The first call was the load at the first showing; the second was started by the return of
    // the route.
    EXPECT_EQ(service.calls.size(), 2u);
    EXPECT_EQ(columnTexts(page, 0), (QStringList{"Register", "Drawing", "Created in the form", ""}));

    // A failed load keeps the rows and says nothing.
    service.failures.push_back(failureOf("Service unavailable"));
    page->state().refresh();
    settle();
    // Three templates and the last row remain.
    EXPECT_EQ(source(page)->rowCount(), 4);
    EXPECT_FALSE(widgets::commonDialogOpen());
    EXPECT_FALSE(dialogShown());
}

TEST_F(LinkTemplatePageGuiTest, ADeleteRunsUnderTheVeilAndAFailureShowsTheDialogOfItsButton)
{
    // answerAtOnce stays off here, so each call waits for answer() and the veil can be looked at
    // while the delete is under way.
    service.templates = {linkTemplateOf("a", "Register"), linkTemplateOf("b", "Drawing")};
    CustomHyperlinkTemplateManagementPage *page = showPage();
    // Answers the load that the first showing started.
    service.answer();
    settle();
    ASSERT_EQ(source(page)->rowCount(), 3);

    hover(page, 0);
    QWidget *cell = page->table()->table()->cellWidget(0, 6);
    ASSERT_TRUE(cell);
    QTest::mouseClick(cell->findChild<QAbstractButton *>("deleteLinkTemplateButton"), Qt::LeftButton);
    settle();
    ASSERT_EQ(service.calls.back().method, "DeleteHyperlink") << "no confirmation is asked";
    EXPECT_EQ(service.calls.back().id, "a");
    ASSERT_TRUE(page->veil()->isVisible());
    EXPECT_NEAR(admin::linkTemplateVeilColor().alphaF(), 0.2, 0.01);
    EXPECT_EQ(page->veil()->geometry(), page->veil()->parentWidget()->rect()) << "it covers the table";
    testing_support::saveScreenshot(&window, QStringLiteral("link_templates_deleting"));
    // A press that reached the table instead would open a template; the veil counts it, which
    // proves that it stopped there.
    QTest::mouseClick(page->veil(), Qt::LeftButton, {}, page->veil()->rect().center());
    EXPECT_EQ(page->veil()->pressesTaken(), 1) << "the veil takes the tap";

    // The service's list is changed before the delete is answered, so the reload that follows
    // agrees with the row already taken out.
    service.templates = {linkTemplateOf("b", "Drawing")};
    service.answer();
    settle();
    EXPECT_FALSE(page->veil()->isVisible());
    // The reload has been sent but not answered yet, so the row must have been removed by the page
    // itself and not by the new list.
    EXPECT_EQ(columnTexts(page, 0), (QStringList{"Drawing", ""})) << "removed at once";
    EXPECT_EQ(service.calls.back().method, "GetHyperlinks");
    service.answer();
    settle();

    hover(page, 0);
    // The cell widget is fetched again because the rows have changed since, and the earlier one
    // may have been deleted with its row.
    cell = page->table()->table()->cellWidget(0, 6);
    ASSERT_TRUE(cell);
    QTest::mouseClick(cell->findChild<QAbstractButton *>("deleteLinkTemplateButton"), Qt::LeftButton);
    settle();
    // The answer carries an error this time. The page must show its text, keep the row and still
    // load the list again.
    service.answer(failureOf("The template is used by 12 assets"));
    settle();
    QWidget *dialog = dialogShown();
    ASSERT_TRUE(dialog);
    const QStringList texts = labelsOf(dialog);
    EXPECT_TRUE(texts.contains("An error has occurred")) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.join("|").contains("The template is used by 12 assets")) << texts.join("|").toStdString();
    EXPECT_TRUE(buttonCalled(dialog, "Ok"));
    EXPECT_EQ(columnTexts(page, 0), (QStringList{"Drawing", ""})) << "the row stays";
    EXPECT_EQ(service.calls.back().method, "GetHyperlinks") << "and the list reloads";
    testing_support::saveScreenshot(&window, QStringLiteral("link_templates_delete_failed"));
    QTest::mouseClick(buttonCalled(dialog, "Ok"), Qt::LeftButton);
    // Answers the reload started after the failed delete, so that no call is left waiting when the
    // fixture is taken down.
    service.answer();
    settle();
}

// Adds the form to the page fixture. A form made from nullopt starts a new template, while one
// made from a row edits that row. Tests press the form's buttons or change its state directly and
// read back the fields, the buttons and the calls the service received.
class LinkTemplateFormGuiTest : public LinkTemplatePageGuiTest {
protected:
    NewCustomHyperlinkTemplateForm *showForm(std::optional<LinkTemplate> row)
    {
        auto *form = new NewCustomHyperlinkTemplateForm(std::move(row), &window);
        form->resize(window.size());
        // The form is not shown by itself: showing the window for the first time shows the
        // children it already has. The form must therefore be created before this line.
        window.show();
        settle();
        return form;
    }
    static QString hintOf(NewCustomHyperlinkTemplateForm *form, Field field)
    {
        return form->input(field)->editor()->placeholderText();
    }
    static QStringList actionLabels(NewCustomHyperlinkTemplateForm *form)
    {
        QStringList labels;
        for (admin::TickButton *button : form->actionButtons())
            if (button->isVisibleTo(form))
                labels << button->button()->toolTip();
        return labels;
    }
    static void type(NewCustomHyperlinkTemplateForm *form, Field field, const QString &text)
    {
        QWidget *editor = form->input(field)->editor();
        editor->setFocus();
        // The keys go in at the cursor, so a second call on a field continues its text: "!" typed
        // after "Register" gives "Register!".
        QTest::keyClicks(editor, text);
        settle();
    }
};

TEST_F(LinkTemplateFormGuiTest, ANewFormHasAVersionOneIdItsHintsAndLimits)
{
    NewCustomHyperlinkTemplateForm *form = showForm(std::nullopt);
    const LinkTemplate &working = form->state().linkDefinition();
    // The form makes the id itself, before any call to the service, and it must be a version 1
    // UUID, the kind based on time.
    EXPECT_TRUE(admin::isUuidTextOfVersion(QString::fromStdString(working.customhyperlinkid()), 1));
    EXPECT_EQ(working.name(), "");
    EXPECT_FALSE(working.has_objecttype());
    EXPECT_EQ(form->titleLabel()->text(), "Link Template");
    EXPECT_EQ(hintOf(form, Field::Name), "Enter a Definition Name");
    EXPECT_EQ(hintOf(form, Field::ObjectType), "Tap to select an Object Type");
    EXPECT_EQ(hintOf(form, Field::TestRecord), "Select an Object Type first");
    EXPECT_TRUE(form->input(Field::TestRecord)->editor()->isReadOnly());
    EXPECT_EQ(hintOf(form, Field::Link), "Enter your Link Value Expression");
    QTest::mouseClick(form->input(Field::TestRecord)->editor()->viewport(), Qt::LeftButton);
    settle();
    // A test record can be chosen once an object type is set, so this tap has no list to offer and
    // must leave the selector closed.
    EXPECT_FALSE(lists::openObjectSelectorDialog(&window)) << "a tap on the read-only field opens nothing";
    EXPECT_TRUE(actionLabels(form).isEmpty());

    for (const Field field : {Field::Available, Field::Enabled, Field::Title, Field::Link})
        EXPECT_EQ(form->input(field)->model().options().maxLength, 1000) << int(field);
    EXPECT_EQ(form->input(Field::Name)->model().options().maxLength, -1) << "the name has no limit";
    // Three characters more than the limit are typed one by one, and those three must not reach
    // the template.
    type(form, Field::Title, QString(1003, QLatin1Char('x')));
    EXPECT_EQ(form->state().linkDefinition().titleexpression().size(), 1000u) << "at most 1000 characters";
    testing_support::saveScreenshot(&window, QStringLiteral("link_template_form_new"));
}

TEST_F(LinkTemplateFormGuiTest, TheButtonsFollowTheEntriesAndAPressUnderTheVeilDoesNothing)
{
    NewCustomHyperlinkTemplateForm *form = showForm(std::nullopt);
    type(form, Field::Name, QStringLiteral("Register"));
    // The type is set through the state, which skips the selector; that dialog has a test of its
    // own.
    form->state().chooseObjectType(miravolt_api::ObjectType_Asset);
    settle();
    EXPECT_EQ(hintOf(form, Field::ObjectType), "") << "no hint once a type is set";
    EXPECT_EQ(form->input(Field::ObjectType)->textController().text(), "Asset");
    EXPECT_EQ(hintOf(form, Field::TestRecord), "Tap to select a record to evaluate expressions against");
    type(form, Field::Title, QStringLiteral("\"Register\""));
    EXPECT_TRUE(actionLabels(form).isEmpty()) << "no link yet";
    type(form, Field::Link, QStringLiteral("\"https://r\""));
    // Name, object type, title and link are now filled. The two conditions are still empty and do
    // not hold the button back.
    EXPECT_EQ(actionLabels(form), QStringList{"Create and Validate"});
    EXPECT_EQ(form->titleLabel()->text(), "Link Template");

    admin::TickButton *create = form->actionButton(LinkTemplateAction::CreateAndValidate);
    ASSERT_TRUE(create);
    QTest::mouseClick(create->button(), Qt::LeftButton);
    settle();
    // The create has been sent and waits for answer(), so the checks up to that call see the form
    // in its locked state.
    ASSERT_EQ(service.methods(), (std::vector<std::string>{"CreateHyperlink"}));
    EXPECT_TRUE(form->veil()->isVisible()) << "a veil covers the body";
    EXPECT_TRUE(create->busy()) << "the tick turns";
    EXPECT_EQ(form->input(Field::Available)->textController().text(), "true") << "empty conditions show \"true\"";
    EXPECT_EQ(form->input(Field::Enabled)->textController().text(), "true");
    testing_support::saveScreenshot(&window, QStringLiteral("link_template_form_creating"));
    QTest::mouseClick(create->button(), Qt::LeftButton);
    settle();
    EXPECT_EQ(service.calls.size(), 1u) << "a press while the form is locked does nothing";

    // Answering the create lets the form go on to the evaluation. The veil stays up for both calls
    // and goes when the second one is answered.
    service.answer();
    settle();
    EXPECT_EQ(service.calls.back().method, "EvaluateHyperlink");
    service.answer();
    settle();
    EXPECT_FALSE(form->veil()->isVisible());
    EXPECT_EQ(actionLabels(form), QStringList{"Validate"}) << "after the create";
    EXPECT_EQ(form->titleLabel()->text(), "Register");
    type(form, Field::Name, QStringLiteral("!"));
    // The label depends on a comparison with the values last saved: a difference offers "Update
    // and Validate", no difference just "Validate". Taking the "!" back therefore restores the
    // earlier label.
    EXPECT_EQ(actionLabels(form), QStringList{"Update and Validate"});
    EXPECT_EQ(form->titleLabel()->text(), "Register!") << "the title follows the typed name";
    QTest::keyClick(form->input(Field::Name)->editor(), Qt::Key_Backspace);
    settle();
    EXPECT_EQ(actionLabels(form), QStringList{"Validate"}) << "edited back to the saved values";

    // A failed update shows its error in the pressed button's scope; the entries stay.
    type(form, Field::Title, QStringLiteral(" + [AssetID]"));
    admin::TickButton *update = form->actionButton(LinkTemplateAction::UpdateAndValidate);
    ASSERT_TRUE(update);
    QTest::mouseClick(update->button(), Qt::LeftButton);
    settle();
    service.answer(failureOf("Title expression refused"));
    settle();
    QWidget *dialog = dialogShown();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(labelsOf(dialog).join("|").contains("Title expression refused"));
    EXPECT_EQ(service.calls.back().method, "UpdateHyperlink") << "no evaluation follows";
    EXPECT_EQ(form->state().linkDefinition().titleexpression(), "\"Register\" + [AssetID]");
    // The failed update did not become the saved state, so the entries still differ from it and
    // the same button stays on offer for another try.
    EXPECT_EQ(actionLabels(form), QStringList{"Update and Validate"});
    QTest::mouseClick(buttonCalled(dialog, "Ok"), Qt::LeftButton);
    settle();
}

// Builds an answer that is unavailable but enabled, with the given errors and link. Each pair is
// the name of an expression and its error text. The pairs keep their order, which matters where
// one expression has several errors.
admin::LinkEvaluation linkEvaluationWith(std::vector<std::pair<std::string, std::string>> errors, std::string link)
{
    admin::LinkEvaluation evaluation;
    miravolt_api::CustomHyperlink *value = evaluation.mutable_value();
    value->set_customhyperlinkid("5f0c3a10-2b4e-11ef-9a61-0242ac120002");
    value->set_isavailable(false);
    value->set_isenabled(true);
    // The title is long enough to overflow the box of 300 pixels beside the field, so the cut and
    // the tooltip can both be checked.
    value->set_title("Register: Inlet Pump 1 of the Harbourside water treatment plant, pump station north");
    value->set_link(std::move(link));
    for (const auto &[expression, text] : errors) {
        auto *error = evaluation.add_errors();
        error->set_expression(expression);
        error->set_error(text);
    }
    return evaluation;
}

TEST_F(LinkTemplateFormGuiTest, TheEvaluationStandsBesideTheFields)
{
    service.answerAtOnce = true;
    NewCustomHyperlinkTemplateForm *form = showForm(linkTemplateOf("id-1", "Register"));
    EXPECT_FALSE(form->besideLabel(Field::Available)) << "no dot before an evaluation";
    // The title has its box from the start, unlike the conditions, whose dots appear with the
    // first evaluation.
    auto *emptyBox = qobject_cast<QLabel *>(form->besideLabel(Field::Title));
    ASSERT_TRUE(emptyBox);
    EXPECT_EQ(emptyBox->text(), "") << "the box is empty before any evaluation";

    service.evaluation = linkEvaluationWith(
        {{"EnableExpression", "Unknown field [Colour]"}, {"EnableExpression", "Unknown field [Size]"}},
        "https://assets.harbourside.test/register/3");
    QTest::mouseClick(form->actionButton(LinkTemplateAction::Validate)->button(), Qt::LeftButton);
    settle();
    auto *available = qobject_cast<admin::ExpressionStatusIcon *>(form->besideLabel(Field::Available));
    ASSERT_TRUE(available);
    // The condition was evaluated without an error and came out false, which is orange. Red is
    // kept for an expression that failed.
    EXPECT_EQ(available->color().rgba(), 0xFFFF9800) << "orange";
    EXPECT_EQ(available->toolTip(), "Expression is unavailable");
    auto *enabled = qobject_cast<admin::ExpressionStatusIcon *>(form->besideLabel(Field::Enabled));
    ASSERT_TRUE(enabled);
    // The answer says isenabled is true, yet the icon is red: an error on the expression outweighs
    // its value.
    EXPECT_EQ(enabled->color().rgba(), 0xFFF44336) << "red";
    EXPECT_EQ(enabled->toolTip(), "Unknown field [Colour]") << "the first of two errors";
    auto *title = qobject_cast<QLabel *>(form->besideLabel(Field::Title));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->width(), 300);
    // The mask removes the vertical part of the alignment, which would otherwise make the
    // comparison fail.
    EXPECT_EQ(title->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(title->toolTip(), "Register: Inlet Pump 1 of the Harbourside water treatment plant, pump station north");
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(Qt::black));
    auto *link = qobject_cast<QLabel *>(form->besideLabel(Field::Link));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text(), "https://assets.harbourside.test/register/3");
    EXPECT_EQ(link->palette().color(QPalette::WindowText).rgba(), 0xFF448AFF) << "blue accent";
    auto *id = qobject_cast<QLabel *>(form->besideLabel(Field::Name));
    ASSERT_TRUE(id);
    // The id shown is the one from the evaluation and not "id-1", with which the template was
    // made.
    EXPECT_EQ(id->text(), "5f0c3a10-2b4e-11ef-9a61-0242ac120002");
    EXPECT_EQ(id->palette().color(QPalette::WindowText).rgba(), 0xFF9E9E9E) << "grey";
    testing_support::saveScreenshot(&window, QStringLiteral("link_template_form_evaluated"));

    admin::LinkEvaluation green = linkEvaluationWith({{"TitleExpression", "Unknown field [Name]"}}, "");
    // The helper sets isavailable to false, so it is turned on here to reach the third state, true
    // without an error.
    green.mutable_value()->set_isavailable(true);
    service.evaluation = green;
    QTest::mouseClick(form->actionButton(LinkTemplateAction::Validate)->button(), Qt::LeftButton);
    settle();
    // The widgets are asked for again after each evaluation, since a new result may put other ones
    // in their place. The title shows this: its text box has given way to a status icon because
    // its expression now has an error.
    available = qobject_cast<admin::ExpressionStatusIcon *>(form->besideLabel(Field::Available));
    ASSERT_TRUE(available);
    EXPECT_EQ(available->color().rgba(), 0xFF4CAF50) << "green";
    EXPECT_EQ(available->toolTip(), "Expression is valid!");
    auto *titleError = qobject_cast<admin::ExpressionStatusIcon *>(form->besideLabel(Field::Title));
    ASSERT_TRUE(titleError);
    EXPECT_EQ(titleError->toolTip(), "Unknown field [Name]");
}

TEST_F(LinkTemplateFormGuiTest, TheEvaluatedLinkOpensOnlyAsAWebOrMailAddress)
{
    service.answerAtOnce = true;
    RecordingLauncher launcher;
    // The launcher is declared before the object that installs it, so it is still alive when the
    // installation is undone.
    platform::ScopedUrlLauncher installedLauncher(launcher);
    NewCustomHyperlinkTemplateForm *form = showForm(linkTemplateOf("id-1", "Register"));
    for (const char *address : {"https://assets.harbourside.test/register/3", "mailto:ops@harbourside.test"}) {
        service.evaluation = linkEvaluationWith({}, address);
        QTest::mouseClick(form->actionButton(LinkTemplateAction::Validate)->button(), Qt::LeftButton);
        settle();
        QWidget *link = form->besideLabel(Field::Link);
        ASSERT_TRUE(link);
        QTest::mouseClick(link, Qt::LeftButton);
        settle();
        // The list must not be empty before back() is called. It is not cleared in this loop, so
        // the last entry is the one that belongs to the present address.
        ASSERT_FALSE(launcher.launched.empty()) << address;
        EXPECT_EQ(launcher.launched.back(), QUrl(QString::fromUtf8(address)));
    }
    for (const char *address : {"file:///srv/drawings/WTP-01-PS-N-P1.pdf", "miravolt://open?objectType=1&objectId=3"}) {
        // The launches of earlier rounds are dropped, so an empty list below proves that this
        // press opened nothing.
        launcher.launched.clear();
        service.evaluation = linkEvaluationWith({}, address);
        QTest::mouseClick(form->actionButton(LinkTemplateAction::Validate)->button(), Qt::LeftButton);
        settle();
        QTest::mouseClick(form->besideLabel(Field::Link), Qt::LeftButton);
        settle();
        EXPECT_TRUE(launcher.launched.empty()) << address << " is not opened";
        QWidget *dialog = dialogShown();
        ASSERT_TRUE(dialog) << address;
        EXPECT_TRUE(labelsOf(dialog).join("|").contains(QStringLiteral("Could not launch URL: {%1}").arg(address)))
            << labelsOf(dialog).join("|").toStdString();
        // The dialog is closed before the next round, which would otherwise find this one and
        // compare its text with the wrong address.
        QTest::mouseClick(buttonCalled(dialog, "Ok"), Qt::LeftButton);
        settle();
    }
}

TEST_F(LinkTemplateFormGuiTest, TheObjectTypeSelectorOffersAssetAndRemembersTheLastChoice)
{
    service.answerAtOnce = true;
    NewCustomHyperlinkTemplateForm *form = showForm(linkTemplateOf("id-1", "Register"));
    miravolt_api::ObjectKey three;
    three.set_objecttype(miravolt_api::ObjectType_Asset);
    three.set_int32value(3);
    // A test record and an evaluation are set up first, so that the rounds below can show which of
    // them a new choice of type drops and which it keeps.
    form->state().chooseTestRecord(three);
    QTest::mouseClick(form->actionButton(LinkTemplateAction::Validate)->button(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(form->state().evaluation());

    for (int round = 0; round < 2; ++round) {
        // The task is started and not run to its end, because it finishes when the dialog is
        // answered, and that happens further down in this same round.
        auto chosen = testing_support::startTask(form->selectObjectType());
        settle();
        lists::ObjectSelectorDialog *dialog = lists::openObjectSelectorDialog(&window);
        ASSERT_TRUE(dialog);
        lists::ObjectSelectorContent *content = dialog->content();
        EXPECT_EQ(content->titleBar()->findChild<QLabel *>("selectorTitle")->text(), "Select an object type");
        auto *list = content->findChild<admin::ObjectTypeList *>();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->tiles().size(), 1u) << "exactly \"Asset\"";
        lists::ListItemTile *asset = list->tiles()[0];
        EXPECT_EQ(asset->content().title, "Asset");
        EXPECT_EQ(asset->height(), admin::ObjectTypeList::entryHeight());
        // The first round has no earlier choice, so the entry starts unmarked and takes three
        // taps: marked, unmarked and marked again. The second round taps nothing and confirms the
        // entry that is already marked.
        if (round == 0) {
            EXPECT_FALSE(asset->content().selected);
            EXPECT_TRUE(content->button("Select")->isDisabled()) << "nothing chosen yet";
            QTest::mouseClick(asset, Qt::LeftButton);
            settle();
            EXPECT_TRUE(asset->content().selected);
            EXPECT_FALSE(content->button("Select")->isDisabled());
            QTest::mouseClick(asset, Qt::LeftButton);
            settle();
            EXPECT_FALSE(asset->content().selected) << "a tap on the marked entry unmarks it";
            EXPECT_TRUE(content->button("Select")->isDisabled());
            QTest::mouseClick(asset, Qt::LeftButton);
            settle();
            testing_support::saveScreenshot(&window, QStringLiteral("link_template_object_type_selector"));
        } else {
            EXPECT_TRUE(asset->content().selected) << "the last choice is still marked";
            EXPECT_FALSE(content->button("Select")->isDisabled());
        }
        QTest::mouseClick(content->button("Select"), Qt::LeftButton);
        settle();
        // The press on "Select" must have ended the task; its effects on the form are read after
        // that.
        ASSERT_TRUE(chosen.isDone());
        EXPECT_EQ(form->state().linkDefinition().objecttype(), miravolt_api::ObjectType_Asset);
        EXPECT_EQ(form->input(Field::ObjectType)->textController().text(), "Asset");
        EXPECT_FALSE(form->state().testRecord()) << "a chosen type drops the test record";
        EXPECT_EQ(form->input(Field::TestRecord)->textController().text(), "");
        // The evaluation from before the first round survives both choices, while the test record
        // is gone after the first.
        EXPECT_TRUE(form->state().evaluation()) << "and keeps the evaluation";
        // The closed dialog has to be deleted before the next round searches the window for an
        // open selector, or the old one could be found in place of the new.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace link_template_pages_gui_test
