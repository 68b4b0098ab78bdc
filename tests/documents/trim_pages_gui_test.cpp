// The records-management connection page and the TRIM document search on screen, against the
// fixture server's TrimService.

#include "documents/trim/configure_trim_credentials_page.h"
#include "documents/trim/search_trim_documents.h"
#include "documents/trim/trim_rules.h"

#include "form/record_form.h"
#include "form/simple_text_editing_input.h"
#include "form/text_editing_controller.h"
#include "lists/datatable/custom_data_table.h"
#include "meta/settings/unknown_error_notification.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/buttons/text_button.h"
#include "widgets/display/loadable_text_field.h"
#include "widgets/navigation/navigator.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QCoreApplication>
#include <QLineEdit>

namespace trim_pages_gui_test {

using documents::trim::ConfigureTrimCredentialsPage;

// Waits for `done`, delivering the posted events (deferred deletes too) between looks.
void settle(const std::function<bool()> &done)
{
    testing_support::waitFor([&] {
        testing_support::processPendingEvents();
        return done();
    });
}

class TrimNotifications {
public:
    TrimNotifications()
        : m_previous(meta::setNotificationPoster([this](const meta::UnknownErrorNotification &n) {
              posted.push_back(n.error->errorCode() + ": " + n.error->message().value_or(""));
          }))
    {
    }
    ~TrimNotifications() { meta::setNotificationPoster(std::move(m_previous)); }
    std::vector<std::string> posted;

private:
    meta::NotificationPoster m_previous;
};

// Every console line of the test.
std::vector<QString> &consoleLines()
{
    static std::vector<QString> lines;
    return lines;
}

class TrimPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.reset();
        m_previousHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            consoleLines().push_back(text);
        });
        window.resize(900, 640);
        navigator = new widgets::Navigator(&window);
        navigator->resize(window.size());
        navigator->push(new QWidget);
        window.show();
    }
    void TearDown() override { qInstallMessageHandler(m_previousHandler); }

    std::vector<QJsonObject> requests(const QString &method)
    {
        std::vector<QJsonObject> found;
        for (const QJsonValue call : server.journal(method))
            found.push_back(call.toObject().value("request").toObject());
        return found;
    }
    static void type(form::TextEditingController &controller, const QString &text) { controller.setText(text); }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    QWidget window;
    widgets::Navigator *navigator = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
};

testing_support::SessionOptions trimSession(std::string version = "4.4.3")
{
    testing_support::SessionOptions options;
    options.apiVersion = std::move(version);
    auto features = std::make_shared<miravolt_api::AvailableFeatures>();
    features->set_trimdocuments(true);
    options.availableFeatures = features;
    return options;
}

TEST_F(TrimPagesTest, TheConnectionPageShowsTheStatusAndSendsTheCredentialsAsTyped)
{
    testing_support::FixtureSession session{server, trimSession()};
    TrimNotifications notifications;
    auto *page = new ConfigureTrimCredentialsPage;
    const QPointer<ConfigureTrimCredentialsPage> guard(page);
    navigator->push(page);
    testing_support::waitFor([&] { return !page->state().statusLoading() && !page->state().statusText().isEmpty(); });
    EXPECT_EQ(page->statusField()->textLabel()->text(), "User: trimadmin, Database: Harbourside Records(HR)");
    EXPECT_FALSE(page->statusField()->view().greyText);

    const QString secret = QStringLiteral("s3cret-Pa55 ");
    type(page->userName(), QStringLiteral("records.admin"));
    type(page->password(), secret);
    // Folding the group keeps what was typed.
    page->group()->toggle();
    testing_support::processPendingEvents();
    EXPECT_FALSE(page->credentialsBox()->isVisible());
    page->group()->toggle();
    testing_support::processPendingEvents();
    EXPECT_TRUE(page->credentialsBox()->isVisible());
    EXPECT_EQ(page->password().text(), secret);
    auto *passwordLine = page->findChild<form::SimpleTextEditingInput *>(QStringLiteral("trimPassword"));
    ASSERT_TRUE(passwordLine);
    EXPECT_EQ(qobject_cast<QLineEdit *>(passwordLine->editor())->echoMode(), QLineEdit::Password);

    server.control(QByteArrayLiteral("DELETE"), QStringLiteral("journal"));
    page->buttonsBar()->buttons()[0]->click();
    EXPECT_TRUE(page->state().submitting());
    EXPECT_TRUE(page->connectingPill()->isVisible());
    EXPECT_TRUE(page->buttonsBar()->buttons()[0]->isDisabled());
    testing_support::waitFor([&] { return page->state().statusText().startsWith("User: records.admin"); });
    const auto sent = requests(QStringLiteral("TrimService/SendTrimCredentials"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (QJsonObject{{"UserName", "records.admin"}, {"Password", secret}}));
    EXPECT_EQ(requests(QStringLiteral("TrimService/CheckTrimStatus")).size(), 1u) << "a success checks again";
    testing_support::saveScreenshot(&window, QStringLiteral("trim_connection_page"));

    // A refused account: the server's message, no status check after it, the inputs kept.
    server.updateSettings(QJsonObject{{"trimCredentialsError", "The records manager refused the account"}});
    server.control(QByteArrayLiteral("DELETE"), QStringLiteral("journal"));
    page->buttonsBar()->buttons()[0]->click();
    settle([&] { return !notifications.posted.empty(); });
    EXPECT_EQ(notifications.posted,
              std::vector<std::string>{"ErrStatusCode.invalid_argument: The records manager refused the account"});
    EXPECT_TRUE(requests(QStringLiteral("TrimService/CheckTrimStatus")).empty());
    EXPECT_EQ(page->userName().text(), "records.admin");

    navigator->pop();
    QPointer<form::TextEditingController> password(&page->password());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(password.isNull()) << "the controllers go with the page";
    for (const QString &line : consoleLines())
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();

    // A new page starts empty.
    auto *again = new ConfigureTrimCredentialsPage;
    navigator->push(again);
    EXPECT_TRUE(again->userName().text().isEmpty());
    EXPECT_TRUE(again->password().text().isEmpty());
    testing_support::waitFor([&] { return !again->state().statusLoading() && !again->state().statusText().isEmpty(); });
}

TEST_F(TrimPagesTest, AFailedStatusCheckShowsItsMessageMutedWithoutADialog)
{
    testing_support::FixtureSession session{server, trimSession()};
    TrimNotifications notifications;
    server.updateSettings(QJsonObject{{"trimStatusError", "Records manager unreachable"}});
    auto *page = new ConfigureTrimCredentialsPage;
    navigator->push(page);
    testing_support::waitFor([&] { return page->state().statusFailed(); });
    EXPECT_EQ(page->statusField()->textLabel()->text(), "Records manager unreachable");
    EXPECT_TRUE(page->statusField()->view().greyText);
    EXPECT_TRUE(notifications.posted.empty());
}

TEST_F(TrimPagesTest, TheSearchDialogFindsSortsAndHandsBackTheChosenRecord)
{
    testing_support::FixtureSession session{server, trimSession()};
    auto dialog = testing_support::startTask(documents::trim::showTrimSearchDialog(navigator));
    testing_support::waitFor([&] { return window.findChild<documents::trim::SearchTrimDocuments *>() != nullptr; });
    auto *search = window.findChild<documents::trim::SearchTrimDocuments *>();
    testing_support::waitFor([&] { return search->state().recordTypeIsDropDown(); });
    EXPECT_TRUE(search->findChild<QWidget *>(QStringLiteral("recordTypeDropDown")));

    type(search->recordNumber(), QStringLiteral("REC/"));
    server.control(QByteArrayLiteral("DELETE"), QStringLiteral("journal"));
    search->search();
    testing_support::waitFor([&] { return search->state().results().has_value(); });
    EXPECT_TRUE(search->state().searchFieldsCollapsed());
    const auto sent = requests(QStringLiteral("TrimService/SearchTrimDocuments"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (QJsonObject{{"RecordNumber", "REC/"}, {"TitleWord", ""}, {"RecordType", ""}}));
    ASSERT_EQ(search->state().results()->size(), 4u);

    // "Date Created" first puts the newest first.
    search->state().sort(4, true);
    testing_support::processPendingEvents();
    EXPECT_EQ((*search->state().results())[0].recordnumber(), "REC/24/0002");
    search->state().selectRow(0);
    testing_support::processPendingEvents();
    ASSERT_TRUE(search->resultsTable());
    EXPECT_TRUE(search->resultsTable()->table()->options().isRowSelected(0));
    EXPECT_EQ(search->resultsTable()->table()->options().rowCount, 4);
    testing_support::saveScreenshot(&window, QStringLiteral("trim_search_results"));

    ASSERT_EQ(search->buttonsBar()->buttons().size(), 2u);
    search->buttonsBar()->buttons()[1]->click();
    testing_support::waitFor([&] { return dialog.isDone(); });
    const documents::SelectedFile chosen = dialog.value();
    EXPECT_EQ(chosen.link(), QString("trim://trim/REC/24/0002"));
    EXPECT_EQ(chosen.metadata().at("DocumentDescription"), "Pump station north wiring diagram");
    EXPECT_EQ(chosen.metadata().at("Created"), "2024-06-10 10:00:00.123456Z");
}

TEST_F(TrimPagesTest, OlderServersTypeTheRecordTypeAndCancelHandsBackNothing)
{
    testing_support::FixtureSession session{server, trimSession("4.2.8")};
    server.control(QByteArrayLiteral("DELETE"), QStringLiteral("journal"));
    auto dialog = testing_support::startTask(documents::trim::showTrimSearchDialog(navigator));
    testing_support::waitFor([&] { return window.findChild<documents::trim::SearchTrimDocuments *>() != nullptr; });
    auto *search = window.findChild<documents::trim::SearchTrimDocuments *>();
    testing_support::processPendingEvents();
    EXPECT_TRUE(search->findChild<QWidget *>(QStringLiteral("recordTypeText")));
    EXPECT_TRUE(requests(QStringLiteral("TrimService/GetRecordTypes")).empty());
    EXPECT_TRUE(search->buttonsBar()->buttons()[1]->isDisabled()) << "Select waits for a record";
    search->buttonsBar()->buttons()[0]->click();
    testing_support::waitFor([&] { return dialog.isDone(); });
    EXPECT_FALSE(dialog.value().hasSelection());
}

} // namespace trim_pages_gui_test
