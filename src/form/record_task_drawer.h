#pragma once

// The task drawer of an open record: the header, the record type's header, the expandable
// "New", "Log Book" and "Hyperlinks" groups, the other commands one per row, the commands of
// the related list the page shows, and the tile that collapses or opens every drawer. The
// rules live in TaskDrawerModel; the width in kTaskDrawerWidth; when the list is drawn, and
// which taps act meanwhile, in TaskDrawerDrawTurn.

#include "form/task_drawer_model.h"

#include "record/controller_seams.h"
#include "record/record_controller.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QPixmap;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace form {

class RecordTaskDrawer final : public QWidget {
    Q_OBJECT

public:
    enum class Group { New, LogBook, Hyperlinks };

    // Placed in `parent`, the page: the page's selection is found above it. Commands run with
    // the drawer as their context.
    RecordTaskDrawer(record::RecordController::Ptr controller, bool forMultipleSelection, QWidget *parent);
    ~RecordTaskDrawer() override;

    const TaskDrawerModel &model() const { return m_model; }
    const std::vector<miravolt_api::CustomHyperlink> &hyperlinks() const { return m_hyperlinks; }
    bool groupOpen(Group group) const { return m_open[static_cast<std::size_t>(group)]; }
    const TaskDrawerHover &hover() const { return m_hover; }
    // How often the list was drawn anew.
    int drawCount() const { return m_drawCount; }

    // Takes the controller's current record and draws the list again: rows changed in place at
    // once, rows and tiles to make in a turn of their own.
    void refresh();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void assignCallerParameters();
    void loadLinkTemplates();
    void updateCommands();
    // The caller parameters, links and commands of the controller's record and the page now.
    void updateModel();
    // Starts the turn that draws the list, unless it is started.
    void askForDraw();
    // The drawer's turn: draws the list as the model has it now, in place, in part or whole.
    void drawInItsTurn();
    // Draws the list at once, where its turn has not come yet.
    void drawNow();
    // The tap of a row or tile of the list being drawn, running `command`: nothing once that
    // list is drawn over; while a draw is due, the drawer is drawn first and the tap runs the
    // command of that id as it is then offered, if it is offered and enabled.
    std::function<void()> whenShown(TaskDrawerModel::Command command, bool fromGroup);
    // The same for a link of the list.
    std::function<void()> whenShown(QString link);
    std::optional<TaskDrawerModel::Command> offeredCommand(const std::string &id) const;
    // What a tap on a row of list `list` does: nothing (a list drawn over), act as the row was
    // drawn, or, with a draw due, act as the drawer offers once drawn at once.
    enum class Tap { None, AsShown, AsRedrawn };
    Tap takeTap(int list);
    // The page's type, whether keys are ticked and its filter, as one key.
    std::string selectionInputs() const;
    void onSelectionChanged();
    void onWidthChanged(double width);
    void draw();
    // Changes the captions, icons and enabled states of the rows that differ from the drawn look.
    void updateInPlace(const TaskDrawerLook &look);
    // Gives the row's or tile's button `row`'s caption, icon and enabled state.
    void restyle(QToolButton *button, const TaskDrawerLook::Row &row, std::optional<Group> group);
    // The buttons of `rows`, in their order: the one of `drawn` for the same command is kept (changed in
    // place where its row differs, its tap starting the command given now), the others are made by
    // `build`; the rest of `drawn` is discarded. A row of `group` or a tile without.
    using DrawnButtons = std::vector<std::pair<TaskDrawerLook::Row, QPointer<QToolButton>>>;
    std::vector<QWidget *> reuseOrBuild(const std::vector<TaskDrawerLook::Row> &rows, DrawnButtons drawn,
                                        std::optional<Group> group,
                                        const std::function<QWidget *(const TaskDrawerModel::Command &)> &build);
    QPixmap rowPixmap(Group group, const TaskDrawerModel::Command &command, bool enabled) const;
    QPixmap tilePixmap(const TaskDrawerModel::Command &command, bool enabled) const;
    QWidget *buildHeader(QWidget *parent);
    QWidget *buildTypeHeader(QWidget *parent);
    QWidget *buildGroup(Group group, QWidget *parent);
    QWidget *buildRow(Group group, const TaskDrawerModel::Command &command, QWidget *parent);
    QWidget *buildHyperlinkRow(const miravolt_api::CustomHyperlink &link, QWidget *parent);
    QWidget *buildTile(const TaskDrawerModel::Command &command, QWidget *parent);
    QWidget *buildSection(QWidget *parent);
    // Draws again only the parts of the list whose entries differ from `look`'s.
    void redrawChanged(const TaskDrawerLook &look);
    QWidget *buildBottomTile();
    void placeBottomTile();
    void setGroupOpen(Group group, bool open);
    void runFromGroup(const TaskDrawerModel::Command &command);
    void run(const TaskDrawerModel::Command &command);
    void openHyperlink(const QString &link);
    void open();

    record::RecordController::Ptr m_controller;
    QPointer<record::SelectionSource> m_selection;
    TaskDrawerModel m_model;
    TaskDrawerHover m_hover;
    std::vector<miravolt_api::CustomHyperlink> m_hyperlinks;
    std::array<bool, 3> m_open{false, false, false};
    std::array<QPointer<QWidget>, 3> m_groups;
    // The page's inputs the commands were last worked out with.
    std::string m_selectionInputs;
    int m_subscription = 0;
    int m_drawCount = 0;
    TaskDrawerDrawTurn m_turn;
    // The drawer's own zero timer, not a posted call: a posted call runs in the same pass of the
    // event loop as the timers due meanwhile, before them, so the notice's turn and the draw
    // would still be one stretch with no timer's turn between them. It runs twice, the draw
    // the second time (`m_drawPassWaited` between): started before the page's own work that
    // the notice posted, it would come before the timers due behind that work.
    QTimer m_drawTimer;
    bool m_drawPassWaited = false;
    // The model is worked out in the drawer's turn: no list was drawn when the notice came.
    bool m_modelDue = false;
    bool m_collapsed = false;
    QScrollArea *m_scroll = nullptr;
    QPointer<QVBoxLayout> m_listLayout;
    QPointer<QWidget> m_section;
    // The tiles of the commands outside the groups, in their order in the list.
    std::vector<QPointer<QWidget>> m_tiles;
    TaskDrawerSectionLook m_sectionLook;
    // What the drawn list shows.
    TaskDrawerLook m_look;
    QWidget *m_bottomTile = nullptr;
};

} // namespace form
