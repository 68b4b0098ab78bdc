// The certificate chain dialog on screen: the production services environment refused, the
// PEM text typed or read from a file, what "Save" stores in the certificate store, and a
// failed write reported afterwards.
#include "admin/certificate_dialog.h"
#include "admin/certificate_rules.h"

#include "api/http/certificate_store.h"
#include "api/session/deployment_configuration.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"
#include "widgets/buttons/text_button.h"
#include "widgets/files/file_chooser.h"
#include "widgets/navigation/navigator.h"

#include "../lists/wait_until.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

namespace certificate_dialog_gui_test {

using lists_testing::waitUntil;
using testing_support::processPendingEvents;

// Stands in for the system's file dialog: it returns prepared answers in order and notes which
// extensions were asked for. An unset answer is a cancelled choice.
class ListedFileChooser final : public widgets::FileChooser {
public:
    std::deque<std::optional<QString>> answers;
    std::vector<QStringList> asked;
    QCoro::Task<std::optional<QString>> chooseFile(QWidget *, QStringList extensions) override
    {
        asked.push_back(extensions);
        // Every expected call needs an answer queued beforehand, since taking the front of an
        // empty deque is undefined.
        std::optional<QString> answer = answers.front();
        answers.pop_front();
        co_return answer;
    }
};

// A self-signed certificate made by openssl, as PEM text.
QByteArray makeCertificate(const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // The key is written without a passphrase, so openssl does not stop to ask for one, and the
    // subject is given here for the same reason. Both files land in the test's own folder.
    process.start("openssl",
        { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "key.pem",
            "-out", "chain.pem", "-days", "2", "-subj", "/CN=Test CA" });
    // Also true when openssl could not be started at all. The empty result is then caught by the
    // tests that assert a non-empty chain.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    QFile file(folder + "/chain.pem");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets up a deployment with one production address, a fresh data folder, the prepared file chooser
// and a navigator on screen for the dialogs to open in.
class CertificateDialogGuiTest : public ::testing::Test {
protected:
    CertificateDialogGuiTest()
        : m_previous(api::DeploymentConfiguration::current())
    {
        // The current configuration was copied in the initialiser above, before this replaces it
        // for the whole process.
        api::DeploymentConfiguration::install(api::DeploymentConfiguration({ api::MiravoltServicesEndpointConfiguration(
            "Production", QUrl("https://services.miravolt.test"), QUrl("https://services.miravolt.test/api")) }));
        // The cache is cleared before and after each test, so a chain kept in memory by one test
        // cannot answer a lookup in the next, whose data folder is new.
        api::CertificateStore::resetCache();
        navigator.resize(1000, 700);
        page = new QWidget;
        navigator.push(page);
        navigator.show();
        chain = makeCertificate(folder.path());
    }
    ~CertificateDialogGuiTest() override
    {
        api::CertificateStore::resetCache();
        api::DeploymentConfiguration::install(m_previous);
    }

    // The dialog is opened by a running task, so the search is repeated until a visible one turns
    // up. The result is null when the wait runs out, which callers check before using it.
    admin::CertificateDialog *shownDialog()
    {
        admin::CertificateDialog *found = nullptr;
        waitUntil([&] {
            for (admin::CertificateDialog *dialog : navigator.findChildren<admin::CertificateDialog *>())
                if (dialog->isVisible())
                    found = dialog;
            return found != nullptr;
        });
        return found;
    }
    // Finds the message dialog by its object name, polling in the same way, because it may appear
    // only after the task that caused it has ended.
    QWidget *errorDialog()
    {
        QWidget *found = nullptr;
        waitUntil([&] {
            for (QWidget *dialog : navigator.findChildren<QWidget *>("commonDialog"))
                if (dialog->isVisible())
                    found = dialog;
            return found != nullptr;
        });
        return found;
    }
    // Joins the labels' texts, so a test can look for a message without knowing which label shows
    // it.
    static QString textsOf(QWidget *root)
    {
        QStringList texts;
        for (QLabel *label : root->findChildren<QLabel *>())
            texts << label->text();
        return texts.join("|");
    }
    std::optional<QByteArray> stored(const QUrl &address)
    {
        return testing_support::runTask(api::CertificateStore::selectCertificate(address));
    }

    // Declared first and so destroyed last: the navigator and its dialogs are gone before the data
    // folder is.
    testing_support::TempAppData appData;
    QTemporaryDir folder;
    QByteArray chain;
    ListedFileChooser chooser;
    // Must stay after the chooser it refers to, since members are destroyed in reverse order.
    widgets::ScopedFileChooser installedChooser { chooser };
    widgets::Navigator navigator;
    QWidget *page = nullptr;

private:
    api::DeploymentConfiguration m_previous;
};

TEST_F(CertificateDialogGuiTest, TheProductionServicesOriginIsRefusedAlsoUnderAnotherPath)
{
    // The task is started and not waited for, as it is still showing the message when the checks
    // run. The path differs from the configured "/api", but the origin is the same.
    auto adding = testing_support::startTask(admin::addCertificate(page, QUrl("https://services.miravolt.test/other")));
    QWidget *dialog = errorDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(textsOf(dialog).contains(admin::productionCertificateRefusal)) << textsOf(dialog).toStdString();
    // The refusal comes instead of the editing dialog, not on top of it.
    EXPECT_FALSE(navigator.findChild<admin::CertificateDialog *>());
    testing_support::saveScreenshot(&navigator, QStringLiteral("certificate_refused"));
}

TEST_F(CertificateDialogGuiTest, OpenFileReplacesTheTextAndSaveStoresItForTheAddressWithoutWaiting)
{
    ASSERT_FALSE(chain.isEmpty()) << "openssl made a certificate";
    // The production host with another port is another origin, so this address is accepted.
    const QUrl address("https://services.miravolt.test:8443/api");
    auto adding = testing_support::startTask(admin::addCertificate(page, address));
    admin::CertificateDialog *dialog = shownDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->textField()->placeholderText(), "PEM data");
    EXPECT_GE(dialog->textField()->height(), QFontMetrics(dialog->textField()->font()).lineSpacing() * 15);
    EXPECT_EQ(dialog->openFileButton()->text(), "Open File");
    EXPECT_EQ(dialog->saveButton()->text(), "Save");
    EXPECT_LT(dialog->openFileButton()->x(), dialog->saveButton()->x());

    QTest::keyClicks(dialog->textField(), "typed so far");
    // The first click gets the cancelled choice and the second one the file, which separates
    // keeping the typed text from replacing it.
    chooser.answers = { std::nullopt, folder.path() + "/chain.pem" };
    QTest::mouseClick(dialog->openFileButton(), Qt::LeftButton);
    processPendingEvents();
    EXPECT_EQ(dialog->textField()->toPlainText(), "typed so far") << "a cancelled choice changes nothing";
    QTest::mouseClick(dialog->openFileButton(), Qt::LeftButton);
    processPendingEvents();
    // The cancelled request counts too, so both clicks are seen to ask for the same extension.
    EXPECT_EQ(chooser.asked, (std::vector<QStringList> { { "pem" }, { "pem" } }));
    EXPECT_EQ(dialog->textField()->toPlainText().toUtf8(), chain) << "the file replaces the typed text";
    testing_support::saveScreenshot(&navigator, QStringLiteral("certificate_dialog"));

    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return adding.isDone(); })) << "the dialog closes";
    EXPECT_EQ(stored(address), chain);
    EXPECT_EQ(stored(QUrl("https://services.miravolt.test:8443/elsewhere")), chain) << "by authority";
}

TEST_F(CertificateDialogGuiTest, AnEmptySaveKeepsTheStoredChainAndATextWithoutACertificateIsNotStored)
{
    const QUrl address("https://127.0.0.1:9443");
    // A chain is stored directly, without the dialog, to have something that a wrong save would
    // overwrite.
    testing_support::runTask(api::CertificateStore::saveCertificate(address, chain));

    auto emptySave = testing_support::startTask(admin::addCertificate(page, address));
    admin::CertificateDialog *dialog = shownDialog();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // Saving an empty text closes the dialog like any other save; it is not a way to delete the
    // stored chain.
    ASSERT_TRUE(waitUntil([&] { return emptySave.isDone(); }));
    EXPECT_EQ(stored(address), chain);

    auto badSave = testing_support::startTask(admin::addCertificate(page, address));
    // The pointer is fetched anew, since the first dialog was closed with its task.
    dialog = shownDialog();
    QTest::keyClicks(dialog->textField(), "not a certificate");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    processPendingEvents();
    EXPECT_FALSE(badSave.isDone()) << "the dialog stays open";
    EXPECT_TRUE(dialog->messageLabel()->isVisible());
    EXPECT_EQ(dialog->messageLabel()->text(), admin::noCertificateInText);
    EXPECT_EQ(stored(address), chain);
    // The refused text left the dialog open, so it is taken off the navigator here to let the
    // waiting task finish before the fixture is destroyed.
    navigator.pop();
    ASSERT_TRUE(waitUntil([&] { return badSave.isDone(); }));
}

TEST_F(CertificateDialogGuiTest, AFailedWriteIsReportedAfterTheDialogClosed)
{
    ASSERT_FALSE(chain.isEmpty());
    // A file where the chains' folder should be: the write cannot make its folder.
    ASSERT_TRUE(QDir(appData.path()).mkpath("developer"));
    // Only the parent folder was made above, which leaves this name free for the file. Opening it
    // for writing creates it, and it may stay empty, as its existence is enough to block the
    // folder.
    QFile blocker(appData.path() + "/developer/certificate_chains");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    auto adding = testing_support::startTask(admin::addCertificate(page, QUrl("https://127.0.0.1:9443")));
    admin::CertificateDialog *dialog = shownDialog();
    ASSERT_TRUE(dialog);
    // The text is a real certificate, so it passes the dialog's own check and the failure can come
    // only from the write.
    dialog->textField()->setPlainText(QString::fromUtf8(chain));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return adding.isDone(); }));
    // The task is already done at this point, so the report does not hold it up and has to be
    // waited for separately.
    QWidget *error = errorDialog();
    ASSERT_TRUE(error);
    EXPECT_TRUE(textsOf(error).contains("The certificate chain was not saved")) << textsOf(error).toStdString();
    testing_support::saveScreenshot(&navigator, QStringLiteral("certificate_write_failed"));
}

} // namespace certificate_dialog_gui_test
