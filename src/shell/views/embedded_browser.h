#pragma once

// The browser engine's view of the external sign-in is built into a module of its own
// (embedded_browser_module.cpp), loaded when the first sign-in view opens: the engine's
// libraries are large and would otherwise be loaded and relocated at every start. This header
// is the whole interface between the program and the module; both are built from the same
// sources by the same compiler.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace shell {

// One view of the browser engine on a profile of its own.
class EmbeddedBrowser {
public:
    virtual ~EmbeddedBrowser() = default;

    // What the view shows; owned by the widget tree of the parent it was made for, and none
    // once that tree has deleted it.
    virtual QWidget *widget() const = 0;
    // Deletes every cookie of the view's profile.
    virtual void deleteAllCookies() = 0;
    virtual void load(const QUrl &url) = 0;
    // Loads `url` with extra request headers; the headers go with this request only, never
    // with the navigations that follow it.
    virtual void load(const QUrl &url, const std::vector<std::pair<QByteArray, QByteArray>> &headers) = 0;
    // Where the view's load events go from now on.
    struct LoadEvent {
        enum class Kind { Started, Progress, Finished };
        Kind kind = Kind::Started;
        int progress = 0;
        bool ok = true;
    };
    virtual void setLoadReport(std::function<void(const LoadEvent &event)> report) = 0;
    // Shows `html` without a base address; from then on the view's own frame stays on the
    // pages given this way (links and scripts cannot take it elsewhere; frames inside it may
    // load).
    virtual void setHtml(const QString &html) = 0;
    // Where the page's console messages go from now on (level 0 info, 1 warning, 2 error).
    virtual void setConsoleReport(std::function<void(int level, const QString &message)> report) = 0;
    // Reads the page's document back as HTML and hands it to `callback` (later, on this thread).
    virtual void toHtml(std::function<void(const QString &html)> callback) = 0;
};

// Called with the address at the start and at the end of each load.
using BrowserAddressReport = std::function<void(const QUrl &url)>;

// The module's one entry point, found by this name (C linkage).
using CreateEmbeddedBrowser = EmbeddedBrowser *(*)(QWidget *parent, BrowserAddressReport report);
inline constexpr char kCreateEmbeddedBrowserSymbol[] = "miravoltCreateEmbeddedBrowser";

} // namespace shell
