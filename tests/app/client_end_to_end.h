#pragma once

// The client as the program starts it, driven end to end in this process against the fixture
// server: its folders and configuration, and the steps a user takes, found by object name.
// The including test defines MIRAVOLT_PROGRAM (its generated paths header) before this one.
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
#include "lists/object_list.h"
#include "lists/object_list_row_model.h"
#include "lists/object_list_view.h"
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
#include "widgets/notification_feed.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/tabs/tab_bar.h"

#include "../lists/wait_until.h"
#include "visible_windows.h"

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
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace end_to_end_testing {

using lists_testing::waitUntil;
using testing_support::FixtureServer;

inline constexpr auto user = "demo@harbourside.test";
inline constexpr auto password = "demo";

// The widgets that hold a visible window (a dialog, a menu) among their descendants: a window
// is shown on its own, also below a hidden widget.
inline QSet<const QWidget *> holdersOfVisibleWindows(const QWidgetList &windows = visibleWindows())
{
    QSet<const QWidget *> holders;
    for (const QWidget *window : windows)
        if (window->isVisible())
            for (const QWidget *holder = window->parentWidget(); holder && !holders.contains(holder); holder = holder->parentWidget())
                holders.insert(holder);
    return holders;
}

// The first visible widget of type W below `root`, in findChildren's order, that `pick` takes.
// A wait looks many times a second, so the walk does not look into a hidden widget's children,
// which are hidden with it, unless a visible window is among them.
template <typename W, typename Pick>
W *firstVisibleDescendant(const QWidget *root, bool rootShown, const QSet<const QWidget *> &holders, Pick &pick)
{
    for (QObject *object : root->children()) {
        if (!object->isWidgetType())
            continue;
        auto *widget = static_cast<QWidget *>(object);
        const bool widgetShown = (rootShown || widget->isWindow()) && widget->isVisible();
        if (!widgetShown && !holders.contains(widget))
            continue;
        if (widgetShown)
            if (W *found = qobject_cast<W *>(widget); found && pick(found))
                return found;
        if (W *found = firstVisibleDescendant<W>(widget, widgetShown, holders, pick))
            return found;
    }
    return nullptr;
}

template <typename W, typename Pick>
W *firstVisibleDescendant(const QWidget *root, Pick pick, const QSet<const QWidget *> &holders = holdersOfVisibleWindows())
{
    return firstVisibleDescendant<W>(root, root->isVisible(), holders, pick);
}

// The visible child of `root` named `name` (of type W), once there is one (the last in
// findChildren's order).
template <typename W = QWidget>
W *shown(QWidget *root, const QString &name, int ms = 15'000)
{
    W *found = nullptr;
    waitUntil(
        [&] {
            found = nullptr;
            firstVisibleDescendant<W>(root, [&](W *child) {
                if (name.isNull() || child->objectName() == name)
                    found = child;
                return false;
            });
            return found != nullptr;
        },
        ms);
    return found;
}

// A visible label of the window whose text holds `text`.
inline QLabel *labelWith(QWidget *root, const QString &text, const QSet<const QWidget *> &holders = holdersOfVisibleWindows())
{
    return firstVisibleDescendant<QLabel>(root, [&](QLabel *label) { return label->text().contains(text); }, holders);
}

// A visible button of the window whose text or whose labels' text is `text`.
inline QAbstractButton *buttonWith(QWidget *root, const QString &text)
{
    return firstVisibleDescendant<QAbstractButton>(root, [&](QAbstractButton *button) {
        if (button->text() == text)
            return true;
        for (QLabel *label : button->findChildren<QLabel *>())
            if (label->text() == text)
                return true;
        return false;
    });
}

inline QAbstractButton *buttonWithToolTip(QWidget *root, const QString &tip)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (button->isVisible() && button->toolTip() == tip)
            return button;
    return nullptr;
}

inline void click(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

inline QString textOf(QWidget *editor)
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
inline void typeIntoEditor(QWidget *editor, const QString &text)
{
    ASSERT_TRUE(editor);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
}

inline void typeInto(QLineEdit *edit, const QString &text)
{
    ASSERT_TRUE(edit);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The visible grid of `page` (the list's table).
inline QTableView *gridOf(QWidget *page)
{
    for (QTableView *grid : page->findChildren<QTableView *>())
        if (grid->isVisible() && grid->model() && grid->model()->columnCount() > 0)
            return grid;
    return nullptr;
}

// The texts of each row of the grid, the cells joined by "|".
inline QStringList rowTexts(QTableView *grid)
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

// The column of the grid headed `caption`; -1 when there is none.
inline int columnOf(QTableView *grid, const QString &caption)
{
    if (!grid)
        return -1;
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        if (grid->model()->headerData(column, Qt::Horizontal).toString() == caption)
            return column;
    return -1;
}

// The grid's headers, in order, without the empty ones of the leading cells.
inline QStringList headersOf(QTableView *grid)
{
    QStringList headers;
    if (!grid)
        return headers;
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        if (const QString header = grid->model()->headerData(column, Qt::Horizontal).toString(); !header.isEmpty())
            headers << header;
    return headers;
}

// The texts of the column headed `caption`, row by row.
inline QStringList columnTexts(QTableView *grid, const QString &caption)
{
    QStringList texts;
    const int column = columnOf(grid, caption);
    if (column < 0)
        return texts;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        texts << grid->model()->index(row, column).data().toString();
    return texts;
}

// The texts of a list view's rows: its grid's, or its narrow list's titles.
inline QString rowsOf(lists::ObjectListView *view)
{
    if (!view || !view->isVisible())
        return {};
    if (QTableView *grid = gridOf(view))
        return rowTexts(grid).join(QLatin1Char(' '));
    QStringList titles;
    if (lists::ObjectList *list = view->objectList())
        for (QAbstractItemView *items : list->findChildren<QAbstractItemView *>())
            if (items->isVisible() && items->model())
                for (int row = 0; row < items->model()->rowCount(); ++row)
                    titles << items->model()->index(row, 0).data(lists::ObjectListRowModel::TitleRole).toString();
    return titles.join(QLatin1Char(' '));
}

// Whether each row holds one of `names`, in that order.
inline bool rowsAre(QTableView *grid, const QStringList &names)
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
        FixtureServer::shared().reset(true);
        setUpWith(FixtureServer::shared());
    }

    // The run's folders and a configuration pointing at `fixture`.
    void setUpWith(FixtureServer &fixture)
    {
        ASSERT_TRUE(xdg.isValid());
        qputenv("XDG_DATA_HOME", xdg.path().toUtf8());
        server = &fixture;
        writeConfiguration();
    }

    void writeConfiguration()
    {
        const QString address = server->baseUrl().toString();
        const QJsonObject environment{{"name", "Local fixture server"}, {"signInAddress", address},
                                      {"servicesAddress", address}};
        const QJsonObject config{{"servicesEnvironments", QJsonArray{environment}},
                                 {"clientSecret", "00000000-0000-4000-8000-000000000000"},
                                 {"securePreferencesKey", "end-to-end-secure-preference-key"},
                                 // The fixture's demo help desk, on its loopback origin.
                                 {"helpDeskAddress", address},
                                 // The fixture's stand-in of the work-order PDF export.
                                 {"businessIntelligenceHost", address}};
        configPath = xdg.filePath(QStringLiteral("miravolt.json"));
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(config).toJson());
    }

    // Starts the client as main() does, in a window of `size` (a narrow one is narrow from its
    // first frame), and waits for its first page.
    void startClient(QSize size = QSize(1400, 900))
    {
        auto configuration = api::DeploymentConfiguration::readFile(configPath);
        ASSERT_TRUE(configuration.isSuccess()) << configuration.error()->toString();
        api::DeploymentConfiguration::install(*configuration.value());
        window = std::make_unique<app::MainWindow>();
        app::startClient(*window);
        window->resize(size);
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

    // Signed in to the home page with offline work on (a feature in development: the user's
    // switch and a server that offers it), the device's network as `connectivity` reports it.
    void startClientWithOfflineWork(testing_support::FakeConnectivityService &connectivity)
    {
        network.emplace(connectivity);
        startClient();
        signInToHome();
        api::sessionStore().enableFeaturesInDevelopment(true);
        ASSERT_TRUE(api::isOfflineFunctionalityAvailable(api::sessionStore().model()));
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

    // The filter popup of the list page `page`: the one that came up by itself, or the one its
    // filter button opens.
    QWidget *filterPopup(QWidget *page)
    {
        QWidget *popup = shown(root(), QStringLiteral("FilterConditionsPopup"), 200);
        if (!popup) {
            click(shown(page, QStringLiteral("toolBarFilter")));
            popup = shown(root(), QStringLiteral("FilterConditionsPopup"));
        }
        return popup;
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
        QWidget *popup = filterPopup(page);
        ASSERT_TRUE(popup);
        click(shown(popup, QStringLiteral("popupApply")));
        ASSERT_TRUE(waitUntil([&] { return rowTexts(gridOf(page)).size() == 8; }))
            << rowTexts(gridOf(page)).join(QLatin1Char('\n')).toStdString();
        // "Apply" closed the popup, and the list's reload does not bring it back.
        ASSERT_FALSE(shown(root(), QStringLiteral("FilterConditionsPopup"), 500)) << "the popup closes on Apply";
    }

    // Opens the asset of the list row holding `name` with a click on the row.
    QWidget *openRow(const QString &name)
    {
        QWidget *list = listPage();
        QTableView *grid = gridOf(list);
        int row = -1;
        waitUntil([&] {
            grid = gridOf(list);
            row = columnTexts(grid, QStringLiteral("Description")).indexOf(name);
            return row >= 0;
        });
        if (row < 0)
            return nullptr;
        shell::Routes::clearTabGuard();
        const QModelIndex cell = grid->model()->index(row, columnOf(grid, QStringLiteral("Description")));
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
            // A text row paints its text until its editor is needed; the row's focus target
            // is the editor, made when asked for.
            field->focusTarget();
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
        for (QWidget *top : visibleWindows())
            if (top != window.get())
                if (QAbstractButton *button = buttonWith(top, text))
                    return button;
        return nullptr;
    }

    // A visible button labelled `text` in a dialog of its own window or over the page.
    QAbstractButton *answerButton(const QString &text)
    {
        if (QAbstractButton *button = dialogButton(text))
            return button;
        for (QWidget *barrier : window->findChildren<QWidget *>(QStringLiteral("dialogBarrier")))
            if (barrier->isVisible())
                if (QAbstractButton *button = buttonWith(barrier, text))
                    return button;
        return nullptr;
    }

    // The enabled button captioned `caption` of the list page's task drawer.
    QAbstractButton *drawerButton(QWidget *page, const QString &caption)
    {
        for (QWidget *panel : page->findChildren<QWidget *>(QStringLiteral("selectionTaskPanel")))
            if (panel->isVisible())
                if (QAbstractButton *button = buttonWith(panel, caption); button && button->isEnabled())
                    return button;
        return nullptr;
    }

    // A visible label of any window that holds `text`.
    QLabel *labelShown(const QString &text)
    {
        const QWidgetList tops = visibleWindows();
        const QSet<const QWidget *> holders = holdersOfVisibleWindows(tops);
        for (QWidget *top : tops)
            if (QLabel *label = labelWith(top, text, holders))
                return label;
        return nullptr;
    }

    // Whether a visible label of any window holds `text`.
    bool textShown(const QString &text) { return labelShown(text) != nullptr; }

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

    // How many notification scopes of the window present a notification now (diagnostics).
    int busyScopes()
    {
        int busy = 0;
        for (widgets::NotificationScope *scope : root()->findChildren<widgets::NotificationScope *>())
            busy += scope->busy() ? 1 : 0;
        return busy;
    }

    // The common error dialog shows, titled `title`, with `text` and "Ok".
    void expectErrorDialog(const QString &text, int ms = 15'000, const QString &title = QStringLiteral("An error has occurred"))
    {
        QWidget *dialog = nullptr;
        const bool shownInTime = waitUntil(
            [&] {
                dialog = shown(root(), QStringLiteral("commonDialog"), 0);
                return dialog && labelWith(dialog, text);
            },
            ms);
        const std::string printed = console.text();
        ASSERT_TRUE(shownInTime) << "the error dialog shows \"" << text.toStdString() << "\"" << topTexts().toStdString()
                                 << "\nnotifications: " << (widgets::notificationFeed() ? widgets::notificationFeed()->notifications().size() : 0)
                                 << ", scopes busy: " << busyScopes()
                                 << "\ncalls: " << QJsonDocument(server->journal()).toJson(QJsonDocument::Compact).right(1500).toStdString()
                                 << "\nconsole:\n" << printed.substr(printed.size() > 20000 ? printed.size() - 20000 : 0);
        EXPECT_TRUE(labelWith(dialog, title));
        EXPECT_TRUE(buttonWith(dialog, QStringLiteral("Ok")));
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

    // The titles of the desktop tabs (each tab's close button has its title as tool tip).
    QStringList desktopTabTitles()
    {
        QStringList titles;
        for (QAbstractButton *button : root()->findChildren<QAbstractButton *>(QStringLiteral("tabCloseButton")))
            if (button->isVisible())
                titles << button->toolTip();
        return titles;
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
        // waitForFinished answers false for a program that has already ended.
        const bool ended = program.state() == QProcess::NotRunning || program.waitForFinished(20'000);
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

} // namespace end_to_end_testing
