#pragma once

// The root view: follows the settings flags, submits the stashed edits after connectivity
// changes, runs the shutdown when the window closes or the system asks the program to exit,
// and provides the application-wide services to every view below it.

#include "shell/models/app_controller.h"
#include "shell/models/page_navigation_controller.h"
#include "shell/start_up.h"

#include "api/session/session_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QShowEvent;
class QVBoxLayout;

namespace record {
class CodeFieldService;
}

namespace shell {

class DownloadProvider;

// The two client-wide flags the root keeps from the settings; unset reads false.
bool isDesktopLayout();
bool isNewBrandTheme();

// The pages of the three session states.
QWidget *buildSignInPage(QWidget *parent);
QWidget *buildSelectEnvironmentPage(QWidget *parent);
QWidget *buildHomePage(QWidget *parent);

// The connected content: the desktop tabs in workstation mode, else the narrow home page.
class HomeView final : public QWidget {
    Q_OBJECT
public:
    explicit HomeView(QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }

private:
    void rebuild();

    QVBoxLayout *m_layout;
    QPointer<QWidget> m_content;
    bool m_workstation = false;
};

// A page made when it first shows, or when its page is asked for. The root adds the home tab
// at start, while the sign-in page is on screen; the home page and its find tool, drawer and
// home tabs are made once the main layout shows the tab.
class DeferredPage final : public QWidget {
    Q_OBJECT
public:
    using Make = std::function<QWidget *(QWidget *parent)>;
    explicit DeferredPage(Make make, QWidget *parent = nullptr);

    // The page, made now if it is not there yet.
    QWidget *page();
    bool made() const { return m_made; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    Make m_make;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_page;
    bool m_made = false;
};

// The delay between a connectivity event and the submission of the stashed edits.
inline constexpr std::chrono::milliseconds stashSubmissionDelay{300};

class MiravoltApp : public QWidget {
    Q_OBJECT

public:
    explicit MiravoltApp(StartUpSteps steps, QWidget *parent = nullptr);
    ~MiravoltApp() override;

    bool darkMode() const { return m_darkMode; }
    bool material2() const { return m_material2; }
    bool offline() const { return m_offline; }
    double fontSize() const { return m_fontSize; }
    // Whether a submission of the stashed edits is waiting for its delay or running.
    bool submissionPending() const { return m_submissionPending; }

    PageNavigationController &pageNavigationController() { return *m_pageNavigation; }
    QWidget *content() const { return m_content; }

    // The shutdown: ends the API session on the server (when there is one), deletes the
    // stored context queries, clears the hierarchies and fires the environment switch. A step
    // that fails is printed and passed over, and the end-session request waits a few seconds
    // at most. Answers that the program may exit.
    QCoro::Task<bool> handleTransition();

    // The confirmation the environment selection page calls.
    static void confirmConnectionToNewEnvironment(const api::SessionModel &model);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void updateTheme();
    QCoro::Task<void> checkNetwork();
    QCoro::Task<void> onConnectivityEvent(bool connected);
    // Starts one submission after `delay` unless one is pending or running.
    void startSubmission(std::chrono::milliseconds delay);
    QCoro::Task<void> submit();
    void rebuildProviders();
    void applyFont();

    StartUpSteps m_steps;
    bool m_darkMode = false;
    bool m_material2 = false;
    bool m_offline = false;
    double m_fontSize = 14;
    bool m_submissionPending = false;
    bool m_themeInstalled = false;
    // The code lists of the open forms, for everything below the root view.
    std::unique_ptr<record::CodeFieldService> m_codeFieldService;
    PageNavigationController *m_pageNavigation;
    DownloadProvider *m_downloadProvider;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_content;
};

} // namespace shell
