#pragma once

// The panel of the saved views of one object type: a header whose menu ("Select view type")
// switches the global view context, the view list of that context, and a "New view" button
// where the server allows one. It follows the global view context and the settings.

#include <QWidget>

#include <string>

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace query {

class ViewList;

class ViewManager final : public QWidget {
    Q_OBJECT

public:
    explicit ViewManager(QWidget *parent = nullptr);

    const std::string &viewContext() const { return m_viewContext; }
    ViewList *viewList() const { return m_list; }

private:
    // Rebuilds the header and the button; a new context gives a fresh list.
    void refresh();

    std::string m_viewContext;
    QVBoxLayout *m_column;
    QToolButton *m_header;
    ViewList *m_list = nullptr;
    QPushButton *m_newView;
};

} // namespace query
