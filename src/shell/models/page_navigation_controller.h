#pragma once

// The open desktop tabs of the workstation layout and the focused one. The first tab is the
// home tab, which never closes or moves. A tab is identified by its semantic label.

#include "widgets/icons/icon_spec.h"
#include "widgets/navigation/page_navigation.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace shell {

// A page that handles the close of its own tab: the close button only asks, and the page runs
// its leave check and closes the tab itself when the user may leave.
// A page whose own rules decide whether its tab may close (the object page); the record
// views inside it do not ask again.
class TabClosedPage {
public:
    virtual ~TabClosedPage() = default;
    // The tab's close button was pressed: the page runs its rules and closes its tab itself
    // when they let it go.
    virtual void invertTabClosed() = 0;
    // Edits that closing the page would lose.
    virtual bool hasUnsavedChanges() const = 0;
    // The same rules, awaited (the window closing): true when the page may go now; false when a
    // question or a save took over, after which the page may have closed its tab itself.
    virtual QCoro::Task<bool> leaveByOwnRules() = 0;
    // The page's tab has closed: the next of its parts to go on a turn of its own before the
    // page itself, or null when only the page is left. A record page of many views destroyed
    // whole froze the window for tens of milliseconds. The first call stops the page following
    // anything; the parts handed out go in the order given.
    virtual QWidget *nextPartToTakeApart() { return nullptr; }
};

// The glyphs of the tab close buttons (the Fluent icon font's code points).
inline constexpr char32_t homeTabCloseGlyph = 0xEA8A;
inline constexpr char32_t tabCloseGlyph = 0xE8BB;

// The most tabs the strip holds.
inline constexpr std::size_t maxOpenTabs = 100;

inline const QString homeTabTitle = QStringLiteral("Home");
inline const std::string fullTabStripMessage = "100 tabs are open: close one to open another";

struct Tab {
    // A new key for every record.
    quint64 key = 0;
    std::optional<widgets::IconSpec> icon;
    QString title;
    char32_t closeGlyph = tabCloseGlyph;
    QString semanticLabel;
    // The page; owned by the controller until the tab goes.
    QPointer<QWidget> body;
    // A map view page's tab-closed notifier, inverted before its tab is removed.
    std::function<void()> onTabClosed;
};

// The title and icon of a new tab.
struct TitleIconData {
    QString title;
    std::optional<widgets::IconSpec> icon;
};

// What a tab request carries besides the page and the title.
struct TabOptions {
    std::optional<widgets::IconSpec> icon;
    std::optional<miravolt_api::ObjectKey> objectKey;
    QString semanticLabel;
    std::function<void()> onTabClosed;
};

class PageNavigationController final : public QObject, public widgets::PageNavigation {
    Q_OBJECT

public:
    // The object's name and icon for a new tab's object key (default: the object's header).
    using TitleSource = std::function<QCoro::Task<TitleIconData>(QString title, miravolt_api::ObjectKey key)>;
    // Whether a page is the home page (default: its property "homePage" is true).
    using HomePageTest = std::function<bool(const QWidget *page)>;

    using TabOptions = shell::TabOptions;

    explicit PageNavigationController(QObject *parent = nullptr, TitleSource titleSource = {},
                                      HomePageTest isHomePage = {});
    ~PageNavigationController() override;

    const std::vector<Tab> &openTabs() const { return m_tabs; }
    int focusedIndex() const { return m_focused; }

    // Focuses the first tab whose label equals the given label or the title (the home page:
    // the first tab), else adds a tab for the page once its title is known.
    QCoro::Task<void> addTab(QWidget *page, QString title, TabOptions options = {});
    // The first open tab whose label equals `semanticLabel` (when not empty) or `title`, which
    // a request for a page other than the home page focuses; -1 when there is none.
    int openTabFor(QString title, const QString &semanticLabel) const;
    // The close button of the tab with that key.
    void handleCloseTab(quint64 key);
    void closeCurrentTab() override;
    void clearAllTabs() override;
    // Asks the leave guard of every tab that holds a record view, the last tab first, each
    // brought to the front while its guard asks. A tab whose guard lets it go closes. True when
    // every record view let its page go; false at the first one that keeps it (a question
    // dismissed, a save that failed), whose tab is then in front.
    QCoro::Task<bool> letRecordViewsGo();
    void changeFocusToIndex(int index);
    // Removes every tab with that label and focuses the last tab.
    void removeByObjectKey(const QString &label);
    bool isAvailableByObjectKey(const QString &label) const;
    // Exchanges two tabs other than the home tab and focuses b.
    void swapElements(int a, int b);
    // The focused tab with a new title and, unless blank, a new label.
    void updateCurrentTabTitle(const QString &title, const QString &label);
    // The tab showing `page` (its page, or a page holding it); -1 when no tab does.
    int indexOfPage(const QWidget *page) const;
    // The tab at `index` with a new title and, unless blank, a new label; focus unchanged.
    void updateTabTitle(int index, const QString &title, const QString &label);

    // Where a new tab's page is made, hidden, while its tab waits (the tab body of the view
    // showing the tabs; null: none, the page is made out of the window and moved in). A page
    // made there is not moved again when its tab is added: a widget moved to another parent is
    // styled again with all in it.
    void setPagePlace(QWidget *place);
    QWidget *pagePlace() const { return m_place; }
    // Whether `page` is the controller's to drop when no tab takes it: it has no parent, or it
    // was made in the page place and no tab holds it.
    bool isLoosePage(const QWidget *page) const;
    // The pages made in the page place whose tabs are still waiting for their titles.
    std::vector<QWidget *> waitingPages() const;

    // The title and icon of a new tab: the header's name and icon for an object key (not a
    // financial utility, id not 0).
    QCoro::Task<TitleIconData> getUpdatedTitle(QString title, std::optional<miravolt_api::ObjectKey> key);

Q_SIGNALS:
    void changed();

private:
    int indexOfKey(quint64 key) const;
    void removeAt(int index);
    // Asks the leave guard of the tab's page, if it has one, with the tab in front; true when
    // the tab is still there and may close now.
    QCoro::Task<bool> leaveGuardLets(quint64 key);
    // Whether the tab may close, asked of the page's own rules (a TabClosedPage) or else of its
    // leave guard, with the tab in front: Go (the caller removes it), Gone (the page closed its
    // tab itself), Stay.
    enum class TabLeave { Go, Gone, Stay };
    QCoro::Task<TabLeave> tabLeave(quint64 key);
    static bool leavesByOwnRules(QWidget *page);
    QCoro::Task<void> clearAllGuardedTabs();
    // Makes room for a new tab in a full strip; false when every tab but the home tab has
    // unsaved changes.
    bool makeRoom();

    std::vector<Tab> m_tabs;
    QPointer<QWidget> m_place;
    std::vector<QPointer<QWidget>> m_waiting;
    int m_focused = 0;
    quint64 m_nextKey = 1;
    TitleSource m_titleSource;
    HomePageTest m_isHomePage;
};

} // namespace shell
