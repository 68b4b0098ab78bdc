#pragma once

// The round search button at the top right of a map that opens into an address field with the
// matching addresses below it. It shows what its presenter answers and hands the user's input
// back; the map's control panel places it and moves the map to the chosen address.

#include <QWidget>

class QFrame;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace widgets {
class ClockAnimation;
class GlyphIcon;
} // namespace widgets

namespace map {

class LocationSearchBarPresenter;
class LocationSearchModel;

class LocationSearchBar final : public QWidget {
    Q_OBJECT
public:
    explicit LocationSearchBar(LocationSearchModel &model, QWidget *parent = nullptr);
    ~LocationSearchBar() override;

    // The rules, the shared open flag and the chosen result (locationSelected()).
    LocationSearchBarPresenter &presenter() const { return *m_presenter; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void rebuildPanel();
    void updateLayoutInputs();

    LocationSearchBarPresenter *m_presenter;
    QFrame *m_box;
    QLineEdit *m_field;
    QToolButton *m_button;
    QFrame *m_panel;
    QVBoxLayout *m_rows;
    widgets::ClockAnimation *m_width;
    bool m_wasExpanded = false;
};

} // namespace map
