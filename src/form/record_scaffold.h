#pragma once

// The frame of every view of one open record (the object page's forms, the record page of a
// command form): an app bar with the record's title and actions, a notification scope for
// the record's messages around the content (a single view, or sub-tabs under a tab bar), the
// red indicator while the record's last result is an error, and in a dialog a bottom bar with
// "Cancel" and the save control. The frame follows the controller: every notification
// re-reads its rules, and the app bar is rebuilt only when they changed; the content is kept
// until its key (the object key) changes.

#include "form/record_scaffold_rules.h"
#include "form/save_record_button.h"

#include "meta/keys/record_key.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/tabs/tab_bar.h"
#include "widgets/tabs/tab_controller.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace widgets {
class NotificationScope;
}

namespace meta {
class RecordController;
}

namespace form {

// What the frame shows from the libraries above it; each hook may be empty (its action is
// then left out).
struct RecordScaffoldHooks {
    // The form title showing the record's lock and status.
    std::function<QWidget *(std::shared_ptr<meta::RecordController> controller, QWidget *parent)> formTitle;
    // The favourite toggle of an object.
    std::function<QWidget *(const miravolt_api::ObjectKey &key, QWidget *parent)> favouriteItem;
    // The object-link menu (copy the id or the deep link).
    std::function<QWidget *(std::shared_ptr<meta::RecordController> controller, QWidget *parent)> objectLinkButton;
    // Whether the object can be a favourite; every object by default.
    std::function<bool(const miravolt_api::ObjectKey &key)> canBeFavourite;
    // Opens the object page of `key` in place of the current page.
    std::function<void(QWidget *context, const meta::RecordKey &key)> showObject;
};
RecordScaffoldHooks setRecordScaffoldHooks(RecordScaffoldHooks hooks);
const RecordScaffoldHooks &recordScaffoldHooks();

struct RecordScaffoldOptions {
    // The content without sub-tabs; called again when the content key changes.
    std::function<QWidget *(QWidget *parent)> content;
    std::function<QWidget *(QWidget *parent)> title;
    // The sub-tabs (the tab layout) over `tabController`.
    std::optional<std::vector<widgets::TabPage>> tabs;
    widgets::TabController *tabController = nullptr;
    bool isVerticalTab = false;
    SaveAction save;
    bool changesAreRequiredToSubmit = true;
    bool hideObjectLink = false;
    bool restored = false;
    bool isPreviewDialog = false;
    bool isFromCompletionForm = false;
    bool showInDialog = false;
    // The creator's bottom bar of a dialog; the default one ("Cancel" and the save control)
    // when not given.
    std::function<QWidget *(QWidget *parent)> bottomNavigationBar;
    // Kept for the creator; the frame does not use it.
    std::optional<int> appBarMargin;
};

class RecordScaffold final : public QWidget {
    Q_OBJECT
public:
    RecordScaffold(std::shared_ptr<meta::RecordController> controller, RecordScaffoldOptions options,
                   QWidget *parent = nullptr);
    ~RecordScaffold() override;

    RecordScaffoldRules rules() const;
    const RecordScaffoldOptions &options() const { return m_options; }
    widgets::ViewScaffold *scaffold() const { return m_scaffold; }
    // The notification scope holding the content.
    QWidget *body() const { return m_body; }
    QWidget *content() const { return m_content; }
    const std::string &contentKey() const { return m_contentKey; }
    // The tab bar of the tab layout; null otherwise.
    widgets::TabBar2 *tabBar() const { return m_tabBar; }
    // The progress indicator the tab layout shows while it has no tabs.
    QWidget *tabProgress() const { return m_tabProgress; }
    // The app-bar actions, in order (the widgets the page action set made).
    QList<QWidget *> actionWidgets() const;
    QWidget *bottomBar() const { return m_bottomBar; }

    // Shows `tabs` in place of the tab layout's pages, at `index`, keeping the layout and its
    // controller: `contents` holds each tab's page, made beforehand; a page already in the
    // layout stays where it is (a widget moved to another parent is polished again under the
    // style sheet with all in it), the others move in. Pages of the old set not among them are
    // deleted. Answers false, changing nothing, when the scaffold shows no tab layout with pages.
    bool replaceTabs(std::vector<widgets::TabPage> tabs, const std::vector<QWidget *> &contents, int index);
    // The stack of the tab layout's pages; null without one.
    QWidget *tabStack() const;
    // What a tab change does: marks the tab as the record's active item and passes the
    // object type the tab lists to the page's selection. Answers true.
    bool onTabChanged(const QString &id);
    // The dialog's "Close" and "Cancel": drops the record's working copy and closes.
    void closeDialog();
    // For a closed page taken apart: the frame follows its record and the settings no more, so
    // a record unloaded meanwhile builds no frame again.
    void stopFollowing();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void update();
    void rebuildFrame(const RecordScaffoldRules &rules);
    widgets::NotificationScope *buildBody(QWidget *parent);
    QWidget *buildContent(QWidget *parent);
    QWidget *buildTabLayout(QWidget *parent);
    QList<QWidget *> pageActions(const RecordScaffoldRules &rules, QWidget *parent);
    QList<QWidget *> dialogActions(QWidget *parent);
    QWidget *dialogBottomBar(QWidget *parent);
    std::string currentContentKey() const;

    std::shared_ptr<meta::RecordController> m_controller;
    RecordScaffoldOptions m_options;
    std::optional<std::tuple<RecordScaffoldRules::ActionSet, std::vector<RecordScaffoldRules::Action>,
                             std::optional<QRgb>, bool, bool>>
        m_builtFor;
    QPointer<widgets::ViewScaffold> m_scaffold;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_content;
    QPointer<widgets::TabBar2> m_tabBar;
    QPointer<QWidget> m_tabProgress;
    QPointer<QWidget> m_bottomBar;
    std::string m_contentKey;
    int m_subscription = -1;
    bool m_following = true;
    QPointer<QObject> m_appController;
};

} // namespace form
