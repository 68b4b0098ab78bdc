#pragma once

// The settings page of servers of API 4.3.2 or newer: the Settings record loaded once, a grid
// of cards, a search over the Settings form's captions, and one view per card (the record's
// object page restricted to the card's fields, the device settings, the extension
// configurations), each titled with a BreadcrumbTitle that leads back to the grid.

#include "admin/system_options_state.h"

#include "shell/models/page_navigation_controller.h"
#include "widgets/observable_values.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace admin {

class SystemOptionsSettingPage final : public QWidget, public shell::TabClosedPage {
    Q_OBJECT
public:
    enum class ViewKind { SettingsRecord, DevicePreferences, ExtensionConfigurations };
    struct ViewRequest {
        QString title;
        ViewKind kind = ViewKind::SettingsRecord;
        SystemOptionsState::MessagePtr record;
        std::shared_ptr<form::SharedFieldFilter> filter;
        // The BreadcrumbTitle of the view.
        std::function<QWidget *(QWidget *parent)> titleView;
    };
    // Makes the view of one card (default: an ObjectPage, or the device settings page).
    using ViewFactory = std::function<QWidget *(const ViewRequest &request, QWidget *parent)>;

    explicit SystemOptionsSettingPage(
        SystemOptionsState::Services services = {}, ViewFactory views = {}, QWidget *parent = nullptr);
    ~SystemOptionsSettingPage() override;

    SystemOptionsState &state() const { return *m_state; }
    widgets::ObservableFlag &closeRequest() { return m_closeRequest; }

    // The tab's close button flips the close request.
    void invertTabClosed() override { m_closeRequest.set(!m_closeRequest.value()); }
    bool hasUnsavedChanges() const override;
    QCoro::Task<bool> leaveByOwnRules() override;

    // What shows: the progress indicator, the grid, the search results or a card's view.
    QWidget *shownPart() const;
    QWidget *progressIndicator() const { return m_progress; }
    QLineEdit *searchBox() const { return m_search; }
    // The view of a card, once it was first opened; null before.
    QWidget *view(const QString &title) const;
    // The shown cards' titles, in order, and a card by title.
    QStringList cardTitles() const;
    QWidget *card(const QString &title) const;
    // The result rows shown, and the text shown without results.
    QList<QWidget *> resultRows() const;
    QLabel *noResultsLabel() const { return m_noResults; }

    // The default view factory.
    static QWidget *defaultView(const ViewRequest &request, QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildViews();
    // The card's view, made when it is first opened (each object page loads its record then);
    // null for a title that names no view.
    QWidget *ensureView(const QString &title);
    void refresh();
    void rebuildCards();
    void rebuildResults();
    void layoutCards();
    void onCloseRequested();
    // The card view with unsaved edits that is not shown; null when there is none.
    QWidget *hiddenViewWithEdits() const;

    SystemOptionsState *m_state;
    ViewFactory m_makeView;
    widgets::ObservableFlag m_closeRequest;
    QStackedWidget *m_stack;
    QWidget *m_progress;
    QWidget *m_column;
    QLineEdit *m_search;
    QStackedWidget *m_below;
    QWidget *m_gridHolder;
    QWidget *m_results;
    QVBoxLayout *m_resultsLayout;
    QLabel *m_noResults;
    std::vector<QPointer<QWidget>> m_cards;
    QList<QWidget *> m_resultRows;
    std::map<QString, QPointer<QWidget>> m_views;
    bool m_viewsReady = false;
};

} // namespace admin
