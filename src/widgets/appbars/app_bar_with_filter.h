#pragma once

// The app bar of list pages, 45 pixels high: the list's title and, once its data has loaded,
// its actions; and the text field that feeds the list's filter text.

#include "widgets/appbars/app_bar_rules.h"

#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace widgets {

class FilteredListControllerBase;
class MultipleSelectionBase;
class RecordSetBase;
class IconButton;

struct AppBarWithFilterOptions {
    // The caller's own action(s), after the built-in ones.
    QWidget *actions = nullptr;
    RecordSetBase *modelForSortButton = nullptr;
    // The filter id of the query behind the list (a saved view when greater than 0).
    std::optional<int> filterId;
    std::function<void(bool)> refresh;
    bool showHomeButton = false;
    // The list's multiple-selection controller, for "Expand" and "Collapse" inside an
    // object page.
    MultipleSelectionBase *selection = nullptr;
    // The map, favourite and mobile-view buttons of the list page; each makes a new widget.
    std::function<QWidget *()> mapButton;
    std::function<QWidget *()> favouriteButton;
    std::function<QWidget *()> mobileViewButton;
};

class AppBarWithFilter final : public QWidget {
    Q_OBJECT
public:
    AppBarWithFilter(QColor color, FilteredListControllerBase *controller, const QString &title,
                     AppBarWithFilterOptions options = {}, QWidget *parent = nullptr);

    // A new title cross-fades in 100 ms.
    void setTitle(const QString &title);
    QString title() const;

    // The state the actions were last built from.
    const FilterBarState &state() const { return m_state; }
    // The actions shown, in order.
    const std::vector<FilterBarAction> &shownActions() const { return m_shown; }
    // The bar (the app bar itself, also when it is put on a page of its own).
    QWidget *bar() const { return m_bar; }
    IconButton *backButton() const { return m_back; }
    QWidget *leading() const { return m_leading; }
    // Null while no action shows.
    QWidget *actionArea() const { return m_actionArea; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void modelUpdated();
    void rebuildActions();
    QWidget *actionWidget(FilterBarAction action, QWidget *parent);
    FilterBarState currentState() const;
    QColor iconColor() const;

    QColor m_color;
    QPointer<FilteredListControllerBase> m_controller;
    AppBarWithFilterOptions m_options;
    bool m_insideObjectPage = false;
    bool m_loaded;
    FilterBarState m_state;
    std::vector<FilterBarAction> m_shown;
    QWidget *m_bar;
    QHBoxLayout *m_row;
    QLabel *m_title;
    QWidget *m_leading = nullptr;
    IconButton *m_back = nullptr;
    QWidget *m_actionArea = nullptr;
    bool m_placed = false;
};

// A one-line text field over the list's filter text: one or two characters change nothing;
// three or more, and the empty text, clear the cached matches and set the filter.
class FilteredListTextInput final : public QLineEdit {
    Q_OBJECT
public:
    explicit FilteredListTextInput(FilteredListControllerBase *controller, const QString &styleSheet = {},
                                   QWidget *parent = nullptr);

private:
    void updateFilter(const QString &text);

    QPointer<FilteredListControllerBase> m_controller;
};

} // namespace widgets
