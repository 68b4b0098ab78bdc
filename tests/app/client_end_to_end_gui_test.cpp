// The client end to end, in this process with the wiring the program installs, against the
// fixture server: signing in, choosing the environment, the home page, the asset list, the
// asset page, saving, leaving and signing out, driven by key and mouse events on the widgets.
#include "app/client_wiring.h"
#include "app/main_window.h"
#include "app/start_up_steps.h"

#include "api/helpers/command_helpers.h"
#include "api/helpers/offline_mode.h"
#include "api/network/network_status.h"
#include "api/signin/session_store.h"
#include "api/session/deployment_configuration.h"
#include "form/record_form.h"
#include "form/save_record_button.h"
#include "meta/log/console.h"
#include "pages/object_page.h"
#include "shell/models/drawer_rules.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "store/sync_manager.h"
#include "support/fake_connectivity_service.h"
#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"
#include "widgets/tabs/tab_bar.h"

#include "../lists/wait_until.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using lists_testing::waitUntil;
using testing_support::FixtureServer;

constexpr auto user = "demo@harbourside.test";
constexpr auto password = "demo";

// The visible child of `root` named `name` (of type W), once there is one.
template <typename W = QWidget>
W *shown(QWidget *root, const QString &name, int ms = 15'000)
{
    W *found = nullptr;
    waitUntil(
        [&] {
            found = nullptr;
            for (W *child : root->findChildren<W *>(name))
                if (child->isVisible())
                    found = child;
            return found != nullptr;
        },
        ms);
    return found;
}

// A visible label of the window whose text holds `text`.
QLabel *labelWith(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisible() && label->text().contains(text))
            return label;
    return nullptr;
}

// A visible button of the window whose text or whose labels' text is `text`.
QAbstractButton *buttonWith(QWidget *root, const QString &text)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (!button->isVisible())
            continue;
        if (button->text() == text)
            return button;
        for (QLabel *label : button->findChildren<QLabel *>())
            if (label->text() == text)
                return button;
    }
    return nullptr;
}

QAbstractButton *buttonWithToolTip(QWidget *root, const QString &tip)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (button->isVisible() && button->toolTip() == tip)
            return button;
    return nullptr;
}

void click(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QString textOf(QWidget *editor)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->text();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(editor))
        return plain->toPlainText();
    if (auto *rich = qobject_cast<QTextEdit *>(editor))
        return rich->toPlainText();
    return QString();
}

// Replaces the text of a form's text box as a user does: select all, delete, type.
void typeIntoEditor(QWidget *editor, const QString &text)
{
    ASSERT_TRUE(editor);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
}

void typeInto(QLineEdit *edit, const QString &text)
{
    ASSERT_TRUE(edit);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The visible grid of `page` (the list's table).
QTableView *gridOf(QWidget *page)
{
    for (QTableView *grid : page->findChildren<QTableView *>())
        if (grid->isVisible() && grid->model() && grid->model()->columnCount() > 0)
            return grid;
    return nullptr;
}

// The texts of each row of the grid, the cells joined by "|".
QStringList rowTexts(QTableView *grid)
{
    QStringList rows;
    if (!grid)
        return rows;
    const QAbstractItemModel *model = grid->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Whether each row holds one of `names`, in that order.
bool rowsAre(QTableView *grid, const QStringList &names)
{
    const QStringList rows = rowTexts(grid);
    if (rows.size() != names.size())
        return false;
    for (int i = 0; i < rows.size(); ++i)
        if (!rows[i].contains(names[i]))
            return false;
    return true;
}

// The client as the program starts it, with its own application data, desktop data folder and
// deployment configuration pointing at the fixture server.
class ClientEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xdg.isValid());
        qputenv("XDG_DATA_HOME", xdg.path().toUtf8());
        server = &FixtureServer::shared();
        server->reset(true);
        writeConfiguration();
    }

    void writeConfiguration()
    {
        const QString address = server->baseUrl().toString();
        const QJsonObject environment{{"name", "Local fixture server"}, {"signInAddress", address},
                                      {"servicesAddress", address}};
        const QJsonObject config{{"servicesEnvironments", QJsonArray{environment}},
                                 {"clientSecret", "00000000-0000-4000-8000-000000000000"},
                                 {"securePreferencesKey", "end-to-end-secure-preference-key"}};
        configPath = xdg.filePath(QStringLiteral("miravolt.json"));
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(config).toJson());
    }

    // Starts the client as main() does and waits for its first page.
    void startClient()
    {
        auto configuration = api::DeploymentConfiguration::readFile(configPath);
        ASSERT_TRUE(configuration.isSuccess()) << configuration.error()->toString();
        api::DeploymentConfiguration::install(*configuration.value());
        window = std::make_unique<app::MainWindow>();
        app::installClient(*window);
        shell::runDetached(shell::Main(*window, app::startUpSteps()));
        window->resize(1400, 900);
        window->show();
    }

    QWidget *root() { return window.get(); }

    void screenshot(const QString &step) { testing_support::saveScreenshot(window.get(), "end_to_end_" + step); }

    // From the sign-in page to the home page: the e-mail page, the environment and "Begin".
    void signIn(const QString &withPassword = QString::fromLatin1(password))
    {
        QLineEdit *email = shown<QLineEdit>(root(), QStringLiteral("email"));
        ASSERT_TRUE(email) << "the e-mail sign-in page shows";
        typeInto(email, QString::fromLatin1(user));
        typeInto(shown<QLineEdit>(root(), QStringLiteral("password")), withPassword);
        click(shown(root(), QStringLiteral("loginButton")));
    }

    void beginEnvironment()
    {
        QWidget *begin = shown(root(), QStringLiteral("BeginButton"));
        ASSERT_TRUE(begin) << "the environment selection shows";
        screenshot(QStringLiteral("environment"));
        click(begin);
        ASSERT_TRUE(shown(root(), QStringLiteral("findToolHeaderView"))) << "the main layout shows";
    }

    void signInToHome()
    {
        signIn();
        beginEnvironment();
    }

    // The list page of the current tab.
    QWidget *listPage() { return shown(root(), QStringLiteral("ObjectListPage")); }

    // The header's find box: searches the asset id `id` and opens the list of matches.
    void findAsset(const QString &id)
    {
        // The header is built again as the layout settles: look it up each time.
        QLineEdit *value = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            value = nullptr;
            QWidget *header = shown(root(), QStringLiteral("findToolHeaderView"), 0);
            if (auto *box = header ? header->findChild<QWidget *>(QStringLiteral("findValueBox")) : nullptr)
                for (QLineEdit *edit : box->findChildren<QLineEdit *>())
                    if (edit->isVisible())
                        value = edit;
            return value != nullptr;
        })) << "the find box takes a value once its field has loaded";
        typeInto(value, id);
        QTest::keyClick(value, Qt::Key_Return);
    }

    // The assets list the way a user reaches it: the find box opens a list in filter mode, and
    // applying no conditions in its filter popup lists every asset.
    void openAssetList()
    {
        shell::Routes::clearTabGuard();
        findAsset(QStringLiteral("3"));
        QWidget *page = listPage();
        ASSERT_TRUE(page) << "the find box opens the list";
        ASSERT_TRUE(waitUntil([&] { return rowsAre(gridOf(page), {QStringLiteral("Inlet Pump 1")}); }))
            << rowTexts(gridOf(page)).join(QLatin1Char('\n')).toStdString();
        QWidget *popup = shown(root(), QStringLiteral("FilterConditionsPopup"), 200);
        if (!popup) {
            click(shown(page, QStringLiteral("toolBarFilter")));
            popup = shown(root(), QStringLiteral("FilterConditionsPopup"));
        }
        ASSERT_TRUE(popup);
        click(shown(popup, QStringLiteral("popupApply")));
        ASSERT_TRUE(waitUntil([&] { return rowTexts(gridOf(page)).size() == 8; }))
            << rowTexts(gridOf(page)).join(QLatin1Char('\n')).toStdString();
        if (QWidget *open = shown(root(), QStringLiteral("FilterConditionsPopup"), 0))
            click(shown(open, QStringLiteral("popupCancel")));
    }

    // Opens the asset of the list row holding `name` with a click on the row.
    QWidget *openRow(const QString &name)
    {
        QWidget *list = listPage();
        QTableView *grid = gridOf(list);
        int row = -1;
        waitUntil([&] {
            grid = gridOf(list);
            row = rowTexts(grid).indexOf(QRegularExpression(".*" + QRegularExpression::escape(name) + "$"));
            return row >= 0;
        });
        if (row < 0)
            return nullptr;
        shell::Routes::clearTabGuard();
        const QModelIndex cell = grid->model()->index(row, grid->model()->columnCount() - 1);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QWidget *page = shown(root(), QStringLiteral("objectPage"));
        if (!page || !waitUntil([&] { return fieldEdit(page, "AssetDescription") != nullptr; }))
            return nullptr;
        return page;
    }

    // The text box of the form row of the field `name` (a line or a growing text box).
    static QWidget *fieldEdit(QWidget *page, const std::string &name)
    {
        for (form::RecordField *field : page->findChildren<form::RecordField *>()) {
            if (!field->isVisible() || field->fieldState().field().name() != name || !field->input())
                continue;
            for (QWidget *editor : field->input()->findChildren<QWidget *>())
                if (editor->isVisible() && (qobject_cast<QLineEdit *>(editor) || qobject_cast<QPlainTextEdit *>(editor) ||
                                            qobject_cast<QTextEdit *>(editor)))
                    return editor;
        }
        return nullptr;
    }

    // What the form row of the field `name` shows.
    static QString fieldText(QWidget *page, const std::string &name)
    {
        if (QWidget *edit = fieldEdit(page, name))
            return textOf(edit);
        for (form::RecordField *field : page->findChildren<form::RecordField *>())
            if (field->isVisible() && field->fieldState().field().name() == name && field->input())
                for (QLabel *label : field->input()->findChildren<QLabel *>())
                    if (label->isVisible() && !label->text().isEmpty())
                        return label->text();
        return QString();
    }

    // The number of changes the page's save control shows; -1 while the frame shows none (nothing
    // to save).
    static int saveBadge(QWidget *page)
    {
        auto *control = shown<form::SaveRecordButton>(page, QString(), 0);
        return control ? int(control->badge().value_or(0)) : -1;
    }

    void save(QWidget *page)
    {
        auto *control = shown<form::SaveRecordButton>(page, QString());
        ASSERT_TRUE(control);
        click(control->textButton() ? static_cast<QWidget *>(control->textButton()) : control->tickButton());
    }

    // A visible button labelled `text` in a dialog (a window of its own).
    QAbstractButton *dialogButton(const QString &text)
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top != window.get() && top->isVisible())
                if (QAbstractButton *button = buttonWith(top, text))
                    return button;
        return nullptr;
    }

    // A visible label of any window that holds `text`.
    QLabel *labelShown(const QString &text)
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible())
                if (QLabel *label = labelWith(top, text))
                    return label;
        return nullptr;
    }

    // Whether a visible label of any window holds `text`.
    bool textShown(const QString &text)
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && labelWith(top, text))
                return true;
        return false;
    }

    QString topTexts()
    {
        QString out;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible()) {
                out += QString("\n[") + top->metaObject()->className() + " " + top->objectName() + "]";
                if (top != window.get())
                    for (QLabel *label : top->findChildren<QLabel *>())
                        out += " '" + label->text() + "'";
            }
        return out;
    }

    // Answers the dialogs shown: those in windows of their own and those over the page, behind
    // their barrier in the main window.
    void dismissDialogs()
    {
        for (const QString &text : {QStringLiteral("Ok"), QStringLiteral("OK"), QStringLiteral("Close")}) {
            if (QAbstractButton *button = dialogButton(text))
                click(button);
            QList<QPointer<QWidget>> barriers;
            for (QWidget *barrier : window->findChildren<QWidget *>(QStringLiteral("dialogBarrier")))
                barriers << barrier;
            for (const QPointer<QWidget> &barrier : barriers)
                if (barrier && barrier->isVisible())
                    if (QAbstractButton *button = buttonWith(barrier, text))
                        click(button);
        }
    }

    // Chooses the column captioned `caption` in the sort button's menu.
    void sortBy(QWidget *page, const QString &caption)
    {
        click(shown(page, QStringLiteral("SortListButton")));
        auto *menu = shown<QMenu>(root()->window(), QStringLiteral("sortOrderMenu"), 2'000);
        if (!menu)
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("sortOrderMenu") && top->isVisible())
                    menu = qobject_cast<QMenu *>(top);
        ASSERT_TRUE(menu) << "the sort button opens its menu";
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == caption)
                chosen = action;
        ASSERT_TRUE(chosen);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    }

    // Closes the tab titled `title` with its close button (its tool tip is the title); the tab
    // guard of the routes is lifted first so that the next page opens at once.
    void closeTab(const QString &title)
    {
        QAbstractButton *close = nullptr;
        for (QAbstractButton *button : root()->findChildren<QAbstractButton *>(QStringLiteral("tabCloseButton")))
            if (button->isVisible() && button->toolTip() == title)
                close = button;
        click(close);
        shell::Routes::clearTabGuard();
    }

    // Closes the tab of the object page (neither the home tab nor the list's).
    void closeObjectTab()
    {
        QAbstractButton *close = nullptr;
        for (QAbstractButton *button : root()->findChildren<QAbstractButton *>(QStringLiteral("tabCloseButton")))
            if (button->isVisible() && button->toolTip() != "Home" && button->toolTip() != "Assets")
                close = button;
        click(close);
        shell::Routes::clearTabGuard();
    }

    // The pages a start can come up on: the e-mail sign-in page, the environment selection and
    // the main layout.
    static QStringList startPages()
    {
        return {QStringLiteral("signInWithEmailPage"), QStringLiteral("BeginButton"), QStringLiteral("findToolHeaderView")};
    }

    // Starts the real program on this run's folders and configuration, as a user starting the
    // client again would, and answers which of `pages` (object names) it comes up on first; the
    // program ends by itself once it has shown one. Empty when it showed none in time.
    QString startProgramAgain(const QStringList &pages)
    {
        // The program keeps its data in <XDG_DATA_HOME>/miravolt/miravolt: there, this run's.
        const QString programData = xdg.filePath(QStringLiteral("miravolt/miravolt"));
        if (!QFileInfo::exists(programData)) {
            EXPECT_TRUE(QDir().mkpath(xdg.filePath(QStringLiteral("miravolt"))));
            EXPECT_TRUE(QFile::link(appData.path(), programData));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("MIRAVOLT_REPORT_SHOWN"), pages.join(QLatin1Char(',')));
        environment.insert(QStringLiteral("MIRAVOLT_LINK_SERVER"), QStringLiteral("miravolt-end-to-end-%1").arg(qHash(xdg.path())));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), xdg.path());
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString folder = xdg.filePath(QStringLiteral("program-") + QString::fromLatin1(name).toLower());
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            environment.insert(QString::fromLatin1(name), folder);
        }
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(MIRAVOLT_PROGRAM), {QStringLiteral("--config"), configPath});
        EXPECT_TRUE(program.waitForStarted(10'000)) << program.errorString().toStdString();
        QString shownPage;
        QByteArray output;
        // Generous: the program loads its metadata and, with a session, talks to the server.
        waitUntil(
            [&] {
                output += program.readAllStandardOutput();
                for (const QString &page : pages)
                    if (output.contains("shown " + page.toUtf8() + "\n"))
                        shownPage = page;
                return !shownPage.isEmpty() || program.state() == QProcess::NotRunning;
            },
            60'000);
        const bool ended = program.waitForFinished(20'000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        output += program.readAllStandardOutput();
        programOutput += output + program.readAllStandardError();
        EXPECT_TRUE(ended) << "the program ends after showing its page";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "no crash";
        EXPECT_EQ(program.exitCode(), 0);
        if (shownPage.isEmpty())
            ADD_FAILURE() << "the program showed none of " << pages.join(", ").toStdString() << ":\n"
                          << programOutput.right(3000).toStdString();
        return shownPage;
    }

    QTemporaryDir xdg;
    testing_support::TempAppData appData;
    meta::ConsoleCapture console;
    FixtureServer *server = nullptr;
    QString configPath;
    // A case that drives the device's network installs the network status on its own report.
    std::optional<api::ScopedNetworkStatus> network;
    std::unique_ptr<app::MainWindow> window;
    // What the programs started again printed.
    QByteArray programOutput;
};

TEST_F(ClientEndToEnd, SignsInChoosesTheEnvironmentAndReachesTheHomePage)
{
    startClient();
    ASSERT_TRUE(shown(root(), QStringLiteral("signInPage")));
    ASSERT_TRUE(shown<QLineEdit>(root(), QStringLiteral("email")));
    screenshot(QStringLiteral("sign_in"));

    // A wrong password: the identity server's answer shows, and the page takes a second try.
    signIn(QStringLiteral("not-the-password"));
    QWidget *dialog = shown(root(), QStringLiteral("commonDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(labelWith(dialog, QStringLiteral("An error has occurred")));
    EXPECT_TRUE(labelWith(dialog, QStringLiteral("invalid credentials")));
    testing_support::saveScreenshot(dialog, QStringLiteral("end_to_end_sign_in_refused"));
    click(buttonWith(dialog, QStringLiteral("Ok")));
    ASSERT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("commonDialog"), 0); }));

    signInToHome();
    screenshot(QStringLiteral("home"));
}

TEST_F(ClientEndToEnd, TheAssetListNarrowsAsTheUserTypesAndKeepsItsSortWhenReopened)
{
    startClient();
    signInToHome();
    openAssetList();
    QWidget *page = listPage();
    screenshot(QStringLiteral("list"));

    // Each keystroke narrows the loaded rows.
    QLineEdit *search = shown<QLineEdit>(page, QStringLiteral("toolBarSearch"));
    ASSERT_TRUE(search);
    search->setFocus();
    const std::vector<std::pair<QString, int>> narrowing = {{"p", -1}, {"pu", 3}, {"pump 2", 1}};
    for (const auto &[text, rows] : narrowing) {
        QTest::keyClicks(search, text.right(text.size() - search->text().size()));
        if (rows >= 0) {
            EXPECT_TRUE(waitUntil([&, rows = rows] { return rowTexts(gridOf(page)).size() == rows; }))
                << text.toStdString() << ": " << rowTexts(gridOf(page)).join(QLatin1Char('\n')).toStdString();
        }
    }
    screenshot(QStringLiteral("filtered_list"));
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(search, Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return rowTexts(gridOf(page)).size() == 8; }));
    const QStringList loaded = rowTexts(gridOf(page));

    // Sorting by the description through the sort button's menu reorders the rows.
    sortBy(page, QStringLiteral("AssetDescription"));
    QStringList ascending = loaded;
    ascending.sort(Qt::CaseInsensitive);
    QStringList descending(ascending.rbegin(), ascending.rend());
    ASSERT_TRUE(waitUntil([&] {
        const QStringList rows = rowTexts(gridOf(page));
        return rows == ascending || rows == descending;
    })) << rowTexts(gridOf(page)).join(QLatin1Char('\n')).toStdString();
    const QStringList sorted = rowTexts(gridOf(page));
    ASSERT_NE(sorted, loaded);
    screenshot(QStringLiteral("sorted_list"));

    // Reopened, the list is sorted as it was left; the search text is not restored.
    QTest::keyClicks(search, QStringLiteral("pu"));
    ASSERT_TRUE(waitUntil([&] { return rowTexts(gridOf(page)).size() == 3; }));
    closeTab(QStringLiteral("Assets"));
    ASSERT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("ObjectListPage"), 0); }));
    openAssetList();
    page = listPage();
    EXPECT_TRUE(shown<QLineEdit>(page, QStringLiteral("toolBarSearch"))->text().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return rowTexts(gridOf(page)) == sorted; }))
        << rowTexts(gridOf(page)).join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(server->journal(QStringLiteral("ProfileService/UpdateUserPreferences")).size(), 1)
        << "the order is kept as the user's preference";
}

TEST_F(ClientEndToEnd, TheAssetPageShowsTheFormEditsSaveOnceAndARefusedSaveKeepsThem)
{
    startClient();
    signInToHome();
    openAssetList();
    QWidget *page = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page);

    // The page's tabs and the form with the asset's values.
    auto *tabs = shown<widgets::TabBar2>(page, QString());
    ASSERT_TRUE(tabs && tabs->bar());
    QStringList tabTitles;
    for (const widgets::TabPage &tab : tabs->bar()->pages())
        tabTitles << tab.title;
    EXPECT_EQ(tabTitles.mid(0, 2), (QStringList{"Asset", "Inspections"})) << tabTitles.join(", ").toStdString();
    QWidget *description = fieldEdit(page, "AssetDescription");
    ASSERT_TRUE(description);
    EXPECT_EQ(textOf(description), QStringLiteral("Inlet Pump 1"));
    EXPECT_EQ(textOf(fieldEdit(page, "BusinessID")), QStringLiteral("WTP-01-PS-N-P1"));
    screenshot(QStringLiteral("asset_page"));

    // Two fields changed and saved: one update holding just those two.
    server->control("DELETE", QStringLiteral("journal"));
    // (Rows may be made again after a change: each box is looked up when it is used.)
    typeIntoEditor(fieldEdit(page, "AssetDescription"), QStringLiteral("Inlet Pump 1 rebuilt"));
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return textOf(fieldEdit(page, "AssetDescription")) == QStringLiteral("Inlet Pump 1 rebuilt"); }));
    typeIntoEditor(fieldEdit(page, "BusinessID"), QStringLiteral("WTP-01-PS-N-P1A"));
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) == 2; }))
        << saveBadge(page);
    save(page);
    ASSERT_TRUE(waitUntil([&] { return server->journal(QStringLiteral("AssetService/UpdateAsset")).size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) <= 0; }));
    screenshot(QStringLiteral("saved"));
    const QJsonArray updates = server->journal(QStringLiteral("AssetService/UpdateAsset"));
    ASSERT_EQ(updates.size(), 1);
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    QStringList changes;
    for (const QJsonValue &change : sent["Changes"].toArray())
        changes << change.toString();
    changes.sort();
    EXPECT_EQ(changes, (QStringList{"AssetDescription", "BusinessID"}));
    EXPECT_EQ(sent["Updated"].toObject()["AssetDescription"].toString(), QStringLiteral("Inlet Pump 1 rebuilt"));

    // The list shows the new description, and the page opened again shows both values.
    closeObjectTab();
    ASSERT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("objectPage"), 0); }));
    QWidget *list = listPage();
    ASSERT_TRUE(list);
    click(buttonWithToolTip(list, QStringLiteral("Refresh")));
    EXPECT_TRUE(waitUntil([&] { return rowTexts(gridOf(list)).join('\n').contains("Inlet Pump 1 rebuilt"); }))
        << rowTexts(gridOf(list)).join(QLatin1Char('\n')).toStdString();
    page = openRow(QStringLiteral("Inlet Pump 1 rebuilt"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil([&] { return textOf(fieldEdit(page, "AssetDescription")) == "Inlet Pump 1 rebuilt"; }));
    EXPECT_EQ(textOf(fieldEdit(page, "BusinessID")), QStringLiteral("WTP-01-PS-N-P1A"));

    // Leaving with an unsaved edit asks first; "Cancel" keeps the page and the edit.
    server->control("DELETE", QStringLiteral("journal"));
    typeIntoEditor(fieldEdit(page, "AssetDescription"), QStringLiteral("Inlet Pump 1 unsaved"));
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) == 1; }));
    closeObjectTab();
    QLabel *question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = labelShown(QStringLiteral("You have unsaved changes"))) != nullptr; }))
        << "the leave question shows";
    QWidget *barrier = question;
    while (barrier && barrier->objectName() != QLatin1String("dialogBarrier"))
        barrier = barrier->parentWidget();
    ASSERT_TRUE(barrier) << "the question is a dialog over the page";
    EXPECT_TRUE(buttonWith(barrier, QStringLiteral("Discard")));
    EXPECT_TRUE(buttonWith(barrier, QStringLiteral("Stash")));
    screenshot(QStringLiteral("leave_question"));
    // Cancelled: a tap beside the question closes it without an answer.
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitUntil([&] { return !labelShown(QStringLiteral("You have unsaved changes")); }));
    EXPECT_TRUE(shown(root(), QStringLiteral("objectPage"), 0));
    EXPECT_EQ(textOf(fieldEdit(page, "AssetDescription")), QStringLiteral("Inlet Pump 1 unsaved"));
    EXPECT_TRUE(server->journal(QStringLiteral("AssetService/UpdateAsset")).isEmpty());

    // Refused: the server's message shows and the edit stays.
    server->injectFault(QJsonObject{{"method", "AssetService/UpdateAsset"}, {"kind", "status"}, {"code", 3},
                                    {"message", "Description is locked by an open work order"}});
    typeIntoEditor(fieldEdit(page, "AssetDescription"), QStringLiteral("Inlet Pump 1 refit"));
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) == 1; }));
    save(page);
    EXPECT_TRUE(waitUntil([&] { return textShown(QStringLiteral("Description is locked by an open work order")); }))
        << "the server's message shows";
    screenshot(QStringLiteral("save_refused"));
    EXPECT_EQ(textOf(fieldEdit(page, "AssetDescription")), QStringLiteral("Inlet Pump 1 refit"));
    EXPECT_EQ(saveBadge(page), 1);
    EXPECT_EQ(server->journal(QStringLiteral("AssetService/UpdateAsset")).size(), 1);
    dismissDialogs();
    ASSERT_TRUE(waitUntil([&] { return !textShown(QStringLiteral("Description is locked by an open work order")); }))
        << "the error dialog closes on its Ok";

    // The fault held for one call: saving again sends the kept edit, and the page shows it saved.
    save(page);
    ASSERT_TRUE(waitUntil([&] { return server->journal(QStringLiteral("AssetService/UpdateAsset")).size() == 2; }))
        << "the second save reaches the server";
    const QJsonObject resent =
        server->journal(QStringLiteral("AssetService/UpdateAsset"))[1].toObject()["request"].toObject();
    EXPECT_EQ(resent["Changes"].toArray(), QJsonArray{QStringLiteral("AssetDescription")});
    EXPECT_EQ(resent["Updated"].toObject()["AssetDescription"].toString(), QStringLiteral("Inlet Pump 1 refit"));
    EXPECT_TRUE(waitUntil([&] { return saveBadge(page) <= 0; })) << "nothing is left to save";
    EXPECT_EQ(textOf(fieldEdit(page, "AssetDescription")), QStringLiteral("Inlet Pump 1 refit"));
    screenshot(QStringLiteral("saved_again"));
}

TEST_F(ClientEndToEnd, AnEditSavedOfflineIsKeptInTheStashAndSentOnceWhenTheServerIsBack)
{
    // The device's network as the operating system reports it.
    testing_support::FakeConnectivityService connectivity({"ethernet"});
    network.emplace(connectivity);
    startClient();
    signInToHome();
    // Offline work is a feature in development: the user's switch and a server that offers it.
    api::sessionStore().enableFeaturesInDevelopment(true);
    ASSERT_TRUE(api::isOfflineFunctionalityAvailable(api::sessionStore().model()));
    openAssetList();
    QWidget *page = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page);

    // The network goes away: the edit saved now is kept in the stash, and the page says so.
    server->control("DELETE", QStringLiteral("journal"));
    connectivity.report({"none"});
    ASSERT_TRUE(waitUntil([] { return api::offlineModeActive(); })) << "the client notices the network is gone";
    typeIntoEditor(fieldEdit(page, "AssetDescription"), QStringLiteral("Inlet Pump 1 offline"));
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) == 1; }));
    save(page);
    QLabel *told = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (told = labelShown(api::savedInStashMessage)) != nullptr; }))
        << "the page tells the edit went to the stash";
    EXPECT_TRUE(page->isAncestorOf(told)) << "told on the asset page";
    std::vector<store::StashEntryInfo> pending = testing_support::runTask(store::SyncManager::stashList());
    ASSERT_EQ(pending.size(), 1u) << "the edit is kept in the stash";
    EXPECT_EQ(pending[0].status, meta::StashItemStatus::SavedModifiedForLater);
    EXPECT_TRUE(pending[0].isDataOffline.value_or(false));
    // The page loads the stashed copy again and stays open for more work.
    EXPECT_TRUE(waitUntil([&] { return fieldEdit(page, "AssetDescription") != nullptr; }));
    EXPECT_EQ(fieldText(page, "AssetDescription"), QStringLiteral("Inlet Pump 1 offline"));
    screenshot(QStringLiteral("offline_pending"));
    EXPECT_TRUE(server->journal(QStringLiteral("AssetService/UpdateAsset")).isEmpty()) << "nothing is sent offline";

    // The network is back: the client sends the stash by itself, once, with the edit.
    connectivity.report({"ethernet"});
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("AssetService/UpdateAsset")).isEmpty(); }))
        << "the pending edit is sent";
    ASSERT_TRUE(waitUntil([&] {
        return !store::SyncManager::running() && testing_support::runTask(store::SyncManager::stashList()).empty();
    })) << "the stash empties";
    // A further run finds nothing left to send.
    store::SyncManager::autoSubmitStashItems(window.get());
    ASSERT_TRUE(waitUntil([&] { return !store::SyncManager::running(); }));
    const QJsonArray updates = server->journal(QStringLiteral("AssetService/UpdateAsset"));
    ASSERT_EQ(updates.size(), 1) << "sent once";
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    EXPECT_EQ(sent["Changes"].toArray(), QJsonArray{QStringLiteral("AssetDescription")});
    EXPECT_EQ(sent["Updated"].toObject()["AssetDescription"].toString(), QStringLiteral("Inlet Pump 1 offline"));
}

TEST_F(ClientEndToEnd, StartingAgainWhileSignedInRestoresTheSessionToTheEnvironmentChoice)
{
    // The check below it, that a start after signing out comes up on the sign-in page, means
    // something only because a start with a session kept does not.
    startClient();
    signInToHome();
    EXPECT_EQ(startProgramAgain(startPages()), QStringLiteral("BeginButton"))
        << "a user connected online comes back to the environment selection";
    EXPECT_TRUE(programOutput.contains("SessionStore: restored session")) << programOutput.toStdString();
}

// Every secret the run handled: the passwords typed, the bearer tokens and the codes and
// refresh tokens the client sent (as the fixture's journal recorded them).
QStringList secretsOf(FixtureServer &server)
{
    QStringList secrets{QStringLiteral("not-the-password")};
    for (const QJsonValue &call : server.journal()) {
        const QJsonObject entry = call.toObject();
        const QString bearer = entry["metadata"].toObject()["authorization"].toString();
        if (bearer.startsWith(QLatin1String("Bearer ")))
            secrets << bearer.mid(7);
        const QJsonObject request = entry["request"].toObject();
        for (const char *key : {"code", "refresh_token", "access_token", "AuthorizationCode", "Code", "password"})
            if (request[key].isString() && request[key].toString().size() >= 6)
                secrets << request[key].toString();
    }
    secrets.removeDuplicates();
    return secrets;
}

// The files under `folder` whose bytes hold one of `secrets`, with the secret found.
QStringList filesHolding(const QString &folder, const QStringList &secrets, const QString &nameFilter = QString())
{
    QStringList found;
    QDirIterator files(folder, nameFilter.isEmpty() ? QStringList() : QStringList{nameFilter}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QString &secret : secrets)
            if (bytes.contains(secret.toUtf8()))
                found << file.fileName() + ": " + secret.left(6) + "…";
    }
    return found;
}

TEST_F(ClientEndToEnd, SigningOutReturnsToSignInAndNoSecretIsWrittenOut)
{
    startClient();
    signIn(QStringLiteral("not-the-password"));
    QWidget *refused = shown(root(), QStringLiteral("commonDialog"));
    ASSERT_TRUE(refused);
    click(buttonWith(refused, QStringLiteral("Ok")));
    signIn();
    // The environment page's drawer holds the navigation menu with "Sign out"; the desktop
    // layout reaches it only through the profile menu, which is not built yet.
    ASSERT_TRUE(shown(root(), QStringLiteral("BeginButton")));
    QWidget *menuButton = shown(root(), QStringLiteral("drawerButton"));
    ASSERT_TRUE(menuButton);
    click(buttonWithToolTip(menuButton, QStringLiteral("Menu")));
    QAbstractButton *signOut = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QAbstractButton *row : top->findChildren<QAbstractButton *>())
                if (row->isVisible() && row->property("menuItem").isValid() &&
                    row->property("menuItem").toInt() == int(shell::NavigationMenuItem::SignOut))
                    signOut = row;
        return signOut != nullptr;
    })) << "the drawer shows \"Sign out\"";
    click(signOut);
    QLineEdit *password = shown<QLineEdit>(root(), QStringLiteral("password"));
    ASSERT_TRUE(password) << "signing out returns to the sign-in page";
    EXPECT_TRUE(password->text().isEmpty());
    screenshot(QStringLiteral("signed_out"));

    // Started again, the program restores nothing of the signed-out session: it comes up on the
    // sign-in page (a start with the session kept comes up on the environment choice).
    EXPECT_EQ(startProgramAgain(startPages()), QStringLiteral("signInWithEmailPage"));

    // No console line (of this run or of the new start), stored file or screenshot of the run
    // holds a secret.
    const QStringList secrets = secretsOf(*server);
    ASSERT_GE(secrets.size(), 2) << "the run sent tokens or codes";
    for (const QString &secret : secrets) {
        EXPECT_FALSE(QString::fromStdString(console.text()).contains(secret)) << "console: " << secret.left(6).toStdString();
        EXPECT_FALSE(programOutput.contains(secret.toUtf8())) << "the new start's console: " << secret.left(6).toStdString();
    }
    EXPECT_EQ(filesHolding(appData.path(), secrets), QStringList());
    EXPECT_EQ(filesHolding(xdg.path(), secrets), QStringList());
    EXPECT_EQ(filesHolding(QStringLiteral(MIRAVOLT_SCREENSHOT_DIR), secrets, QStringLiteral("end_to_end_*")), QStringList());
}

} // namespace
