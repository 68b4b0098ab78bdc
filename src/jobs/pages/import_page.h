#pragma once

// The Import page (route "/imports", the drawer's "Import Manager"): the app bar "Import", the
// import jobs as cards (BuildList) inside the page's notification scope, and the end drawer
// "Tasks" with the import kinds and "Select All"; in workstation mode with the drawer locked the
// same panel stands at the page's right instead; pulling the cards down refreshes them. Its
// rules are jobs::ImportPageModel's.

#include "widgets/navigation/end_drawer_host.h"

#include "lists/selection_controller.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace jobs {
class ImportPageModel;
}

namespace jobs_pages {

class BuildList;

class ImportPage final : public QWidget, public widgets::EndDrawerHost {
    Q_OBJECT

public:
    explicit ImportPage(QWidget *parent = nullptr);
    ~ImportPage() override;

    jobs::ImportPageModel &model() { return *m_model; }
    lists::SelectionController<std::string> &selection() { return m_selection; }

    // The end drawer exists unless its panel is pinned (workstation mode, drawer locked).
    bool hasEndDrawer() const override;
    void openEndDrawer() override;
    bool endDrawerOpen() const;
    void closeEndDrawer();

    // "Select All": toggles the selection of every job; `closeDrawer` also closes an open drawer.
    void selectAll(bool closeDrawer);
    // Removes every selected job, running ones too, and clears the selection.
    void onDelete();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void showBody();
    void showProgress();
    QWidget *buildEndDrawerContent();
    void tapKind(const QString &kind);
    // The pull on the cards: until the tracker's refresh has ended.
    QCoro::Task<void> pullRefresh();

    std::unique_ptr<jobs::ImportPageModel> m_model;
    lists::SelectionController<std::string> m_selection{true};
    int m_subscription = 0;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_frame = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QPointer<QWidget> m_body;
    QPointer<BuildList> m_list;
    QPointer<QWidget> m_endDrawer;
    QPointer<QPushButton> m_remove;
    QPointer<QLabel> m_progress;
    QPointer<QWidget> m_tasksButton;
    bool m_pinned = false;
    bool m_refreshing = false;
};

} // namespace jobs_pages
