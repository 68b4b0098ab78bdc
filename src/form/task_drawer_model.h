#pragma once

// The rules of the task drawer of a record and of the task panel of a list's selection,
// without widgets: which record commands a drawer offers and in which group, the captions
// its rows show, which rows can be tapped, the object-type header, the record's hyperlinks
// and what a tapped link may open, the shared open/collapsed width and the hover that opens a
// collapsed drawer for a while.

#include "record/record_command_registry.h"
#include "record/record_command_view.h"

#include "meta/keys/record_key.h"
#include "meta/records/record.h"
#include "meta/runtime/clock.h"
#include "widgets/navigation/drawer_width.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <string>
#include <vector>

namespace form {

inline constexpr double kTaskDrawerOpenWidth = 304.0;
inline constexpr double kTaskDrawerCollapsedWidth = 55.0;

// The one width of every task drawer and task panel, for the whole run; 304 at start.
widgets::ObservableReal &kTaskDrawerWidth();
// A width of 55 or less is collapsed.
inline bool isTaskDrawerCollapsed(double width) { return width <= kTaskDrawerCollapsedWidth; }
inline bool isTaskDrawerCollapsed() { return isTaskDrawerCollapsed(kTaskDrawerWidth().value()); }

// The header above a drawer's commands naming the record's type.
struct TaskDrawerTypeHeader {
    QString title;
    QString formId;
    bool operator==(const TaskDrawerTypeHeader &) const = default;
};

// What the drawer knows of its page when it (re)computes its commands.
struct TaskDrawerPage {
    // The type of the related list the page shows; ObjectType_None for none.
    miravolt_api::ObjectType pageType = miravolt_api::ObjectType_None;
    bool hasSelectedKeys = false;
};

// What the record-tab section shows: whether it shows, its title and, for each tile, the
// command, its caption and whether it can be tapped.
struct TaskDrawerSectionLook {
    struct Tile {
        std::string id;
        QString caption;
        bool enabled = false;
        bool operator==(const Tile &) const = default;
    };
    bool shown = false;
    QString name;
    std::vector<Tile> tiles;
    bool operator==(const TaskDrawerSectionLook &) const = default;
};

// What the whole drawer shows: the type header, each group's and the other commands' rows (the
// entry, its caption and whether it can be tapped), the record's links and the section. Two
// looks of the same layout differ at most in the captions and enabled states of their rows,
// which the drawer then changes in place.
struct TaskDrawerLook {
    struct Row {
        record::RecordCommandEntry command;
        QString caption;
        bool enabled = false;
        bool operator==(const Row &) const = default;
    };
    struct Link {
        std::string title;
        std::string link;
        bool enabled = false;
        bool operator==(const Link &) const = default;
    };
    bool collapsed = false;
    std::optional<TaskDrawerTypeHeader> typeHeader;
    // Empty when the group is not shown.
    std::vector<Row> newRows;
    std::vector<Row> logBookRows;
    std::vector<Link> links;
    std::vector<Row> otherTiles;
    bool sectionShown = false;
    QString sectionName;
    QString sectionFormId;
    std::vector<Row> sectionTiles;

    bool operator==(const TaskDrawerLook &) const = default;
    // The same widgets show both: the same groups, entries, links and section, in the same order.
    bool sameLayout(const TaskDrawerLook &other) const;
};

class TaskDrawerModel {
public:
    using Command = record::RecordCommandEntry;
    using Commands = std::vector<Command>;

    TaskDrawerModel(record::CallerParameters parameters, bool forMultipleSelection);

    // Takes the model's commands (in their order) and the page as they are now, and works
    // out the eligible and the record-tab commands once; the groups follow them.
    void update(const Commands &modelCommands, const TaskDrawerPage &page);
    // Takes new caller parameters; the lists are those of the last update.
    void setParameters(record::CallerParameters parameters) { m_parameters = std::move(parameters); }

    const record::CallerParameters &parameters() const { return m_parameters; }
    const TaskDrawerPage &page() const { return m_page; }
    bool forMultipleSelection() const { return m_forMultiple; }

    const Commands &eligibleCommands() const { return m_eligible; }
    const Commands &recordTabCommands() const { return m_recordTab; }
    const Commands &newCommands() const { return m_new; }
    const Commands &logBookCommands() const { return m_logBook; }
    const Commands &otherCommands() const { return m_other; }

    // The caption for the current parameters.
    QString caption(const Command &command) const;
    // A group is shown when one of its commands is available.
    bool groupShown(const Commands &commands) const;
    bool available(const Command &command) const;
    // A row of a group can be tapped.
    bool rowEnabled(const Command &command) const { return record::commandEnabled(command, m_parameters); }
    // A command tile (an other command or one of the record-tab section) can be tapped: its
    // enabled test, except that a command acting on the shown related list stays disabled
    // while nothing is selected in it ("export_to_excel" excepted).
    bool tileEnabled(const Command &command) const;

    // "View" when an eligible command is "edit_view", else the type's singular name; none for
    // ObjectType_None, a type without a name, or a collapsed drawer.
    std::optional<TaskDrawerTypeHeader> typeHeader(bool collapsed) const;
    // The record-tab section is shown: it has commands and the page shows a related list.
    bool sectionShown() const;
    // The section's title: the list context of the page's type; empty for none.
    QString sectionName() const;
    QString sectionFormId() const { return formIdForObjectType(m_page.pageType); }
    // The section as it shows now. A selection's change that leaves it as it was keeps the
    // section drawn: a tap on its way through a tile drawn anew would be lost.
    TaskDrawerSectionLook sectionLook() const;
    // The whole drawer as it shows now, with the record's links.
    TaskDrawerLook look(bool collapsed, const std::vector<miravolt_api::CustomHyperlink> &links) const;

    // The command acts on a record tab's related list (of an action, asset, cyclic action,
    // defect or request).
    static bool isSubMenuCommand(const Command &command);
    static bool isLogBookCaption(const QString &caption);
    static bool isNewCaption(const QString &caption);
    // "New Action" → "Action".
    static QString newRowCaption(const QString &caption);
    // "New Log Book", "Select Log Book", "Open Log Book", "Clear Log Book" → "New", "Select",
    // "Open", "Clear", every occurrence.
    static QString logBookRowCaption(const QString &caption);
    static QString formIdForObjectType(miravolt_api::ObjectType type);
    static QString singularNameForObjectType(miravolt_api::ObjectType type);

private:
    Commands eligible(const Commands &modelCommands, bool forRecordTab) const;
    // The part of tileEnabled that is the page's, not the command's own enabled test.
    bool tilePageAllows(const Command &command) const;
    // The rows of the available ones of `commands`, each command's options asked once.
    std::vector<TaskDrawerLook::Row> availableRows(const Commands &commands, bool tiles) const;

    record::CallerParameters m_parameters;
    bool m_forMultiple;
    TaskDrawerPage m_page;
    Commands m_eligible;
    Commands m_recordTab;
    Commands m_new;
    Commands m_logBook;
    Commands m_other;
};

// The hyperlinks of an asset record: the items of its "Hyperlinks" value when that is a
// hyperlink list; none for any other record.
std::vector<miravolt_api::CustomHyperlink> recordHyperlinks(const meta::Record &record);

// What a tapped link may open. The links are server data, so only web and mail addresses go
// to the system, and the client's own deep links to the deep-link handler; any other scheme
// (file:, a program's own scheme) is refused.
struct HyperlinkTarget {
    enum class Kind { External, DeepLink, Refused };
    Kind kind = Kind::Refused;
    QUrl url;
};
HyperlinkTarget hyperlinkTarget(const QString &link, const QString &deepLinkHost);
// "Could not launch URL: {<link>}".
QString couldNotLaunchMessage(const QString &link);

// When a drawer makes the widgets of its list. A notice that needs rows or tiles made (the first
// list, a new type header, commands taken away or given back) has them made in a turn of
// its own, one turn for however many notices come before it: the notice's turn is the page's
// (its form's first rows), and the two together were the longest stall of opening a record.
// Until that turn has drawn, the list shown is the record's before (or no record's): a tap on
// it draws the list at once and acts as the list then reads; a tap that reaches a list since
// drawn over does nothing. Each list drawn whole has a number, which its rows and tiles carry.
class TaskDrawerDrawTurn {
public:
    // A notice needs the list drawn; true when the caller is to start the turn (none is started).
    bool ask();
    // The turn has come; true when a draw is still due (no draw since took it over).
    bool take();
    // The list is drawn whole now: no draw is due; the number of the new list.
    int drawnWhole();
    // The list drawn is changed in place or in part now: no draw is due.
    void drawn() { m_due = false; }
    bool due() const { return m_due; }
    // The number of the list drawn; 0 before the first.
    int list() const { return m_list; }
    // A tap on a row or tile of list `list` acts as it reads: it is the list drawn, and no draw
    // is due.
    bool tapActs(int list) const { return !m_due && list == m_list && list > 0; }

private:
    bool m_due = false;
    bool m_posted = false;
    int m_list = 0;
};

// The hover of a collapsed drawer: after a second over it the drawer opens until the pointer
// leaves; the timer is bound to `owner` and runs on meta::clock().
class TaskDrawerHover {
public:
    explicit TaskDrawerHover(const QObject *owner) : m_owner(owner) {}
    ~TaskDrawerHover() { dispose(); }
    TaskDrawerHover(const TaskDrawerHover &) = delete;
    TaskDrawerHover &operator=(const TaskDrawerHover &) = delete;

    void enter();
    void exit();
    void dispose();
    bool hovered() const { return m_hovered; }
    bool timerRunning() const { return m_timer && m_timer->isActive(); }

private:
    const QObject *m_owner;
    meta::Timer m_timer;
    bool m_hovered = false;
    double m_widthBefore = kTaskDrawerOpenWidth;
};

// The record key a list's selection stands for: an object key of the page's type with the
// selected ids as its text, under the filter key of the list (0 without a filter).
meta::RecordKey multipleSelectionRecordKey(miravolt_api::ObjectType pageType, const std::string &selectedIds,
                                           std::optional<int> filterId);

} // namespace form
