#pragma once

// The embedded web view of the external sign-in, behind a small seam: the running client
// gets the browser engine's view, tests may install a fake that replays addresses.

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

namespace shell {

class AuthWebView : public QObject {
    Q_OBJECT

public:
    using Factory = std::function<std::unique_ptr<AuthWebView>(QWidget *parent)>;

    ~AuthWebView() override = default;

    // What the page shows; owned by the widget tree of the parent given to the factory.
    virtual QWidget *widget() const = 0;
    // Deletes every cookie of the view's profile; nothing of an HTTP cache is left after it.
    virtual void prepare() = 0;
    virtual void load(const QUrl &url) = 0;

    // The view of the run: the installed factory's, else the browser engine's, with a profile
    // of its own made for this view.
    static std::unique_ptr<AuthWebView> create(QWidget *parent);
    // Installs `factory` (none: back to the default); answers the one before.
    static Factory install(Factory factory);

    // The browser engine's view from the first module of `modulePaths` that loads (the engine
    // lives in a module loaded on first use, see embedded_browser.h). When none loads, a view
    // that shows why and loads nothing; the reason is printed too.
    static std::unique_ptr<AuthWebView> createBrowser(QWidget *parent, const QStringList &modulePaths);
    // Where the program looks for that module: next to the program, then where the build put it.
    static QStringList browserModulePaths();

Q_SIGNALS:
    // An address at the start and at the end of each load.
    void addressReported(const QUrl &url);
};

} // namespace shell
