#pragma once

// An embedded web view for pages of the client that show a web site (the help desk), behind a
// small seam: the running client gets the browser engine's view on a profile of its own, tests
// may install a fake that records the request and replays load events.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;

namespace shell {

class EmbeddedWebView : public QObject {
    Q_OBJECT

public:
    using Headers = std::vector<std::pair<QByteArray, QByteArray>>;
    using Factory = std::function<std::unique_ptr<EmbeddedWebView>(QWidget *parent)>;

    ~EmbeddedWebView() override = default;

    // What the page shows; owned by the widget tree of the parent given to the factory.
    virtual QWidget *widget() const = 0;
    // Loads `url`; the headers go with this request only.
    virtual void load(const QUrl &url, const Headers &headers) = 0;
    // Shows `html` without a base address and holds the view's own frame to it; the page's
    // console messages then arrive as consoleMessage. A view without a page engine ignores it.
    virtual void setHtml(const QString &html) { (void)html; }
    // Reads the shown document back as HTML into `callback`; a view without a page engine
    // answers nothing at once.
    virtual void toHtml(std::function<void(const QString &html)> callback) { callback({}); }

    // The view of the run: the installed factory's, else the browser engine's. When the
    // engine's module cannot be loaded, a view that says why and loads nothing.
    static std::unique_ptr<EmbeddedWebView> create(QWidget *parent);
    // Installs `factory` (none: back to the default); answers the one before.
    static Factory install(Factory factory);

Q_SIGNALS:
    void loadStarted();
    void loadProgress(int percent);
    void loadFinished(bool ok);
    // A console message of the page (level 0 info, 1 warning, 2 error).
    void consoleMessage(int level, const QString &message);
};

} // namespace shell
