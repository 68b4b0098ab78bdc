#pragma once

// The one frame in which the client lets the user pick an item from a list: the title bar, the
// optional search box, the caller's list, the button bar ("Cancel", "Select" or "Clear", extra
// actions), the dialog's size, and exactly one result. `showObjectSelector` opens it as a
// dialog over the nearest window; explorers place `ObjectSelectorContent` as a page.

#include "lists/selection_result.h"
#include "lists/selector_rules.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

Q_DECLARE_METATYPE(miravolt_api::ObjectKey)

class QVariantAnimation;

namespace widgets {
class TextButton;
}

namespace lists {

class FilteredListController;

// An action of a selector's button bar. `handlerFor` receives the current item's string id
// and answers the button's handler, or none to leave it disabled.
struct HierarchyAction {
    QString caption;
    bool flag = true;
    std::function<std::function<void()>(const std::string &stringId)> handlerFor;
};

// The refresh counter of a selector's list; the title bar's refresh adds one.
class RefreshNotifier final : public QObject {
    Q_OBJECT
public:
    int value() const { return m_value; }
    void increment();
Q_SIGNALS:
    void changed(int value);

private:
    int m_value = 0;
};

// An item that, once set, ends the selector with it.
class CompleteSelectionNotifier final : public QObject {
    Q_OBJECT
public:
    const QVariant &value() const { return m_value; }
    void set(QVariant value);
Q_SIGNALS:
    void changed();

private:
    QVariant m_value;
};

using SelectorResult = SelectionResult<QVariant>;

struct ObjectSelectorOptions {
    // Receives the select callback and answers the list placed in the middle of the frame.
    std::function<QWidget *(std::function<void(QVariant)> select, QWidget *parent)> buildList;
    std::function<void(SelectorResult)> onResult;
    // Enables every button but "Cancel" for (current item, caption).
    std::function<bool(const QVariant &item, const QString &caption)> selectActionIsEnabled;
    // In place of the button bar; owned once given.
    QWidget *actionBar = nullptr;
    std::vector<HierarchyAction> actions;
    // Owned by the selector once given; disposed with it.
    CompleteSelectionNotifier *completeSelectionNotifier = nullptr;
    RefreshNotifier *refreshNotifier = nullptr;
    // Not owned: a search box bound to it stands above the list.
    FilteredListController *filteredListController = nullptr;
    std::optional<bool> isSelectorDialog;
    SelectorHost host = SelectorHost::Plain;
    miravolt_api::ObjectType objectType = miravolt_api::ObjectType_None;
    bool readOnly = false;
    std::optional<miravolt_api::ObjectKey> selectedItem;
    // None: no select button. Holds for the current item: the button reads "Clear".
    std::function<bool(const QVariant &item)> selectionIsEmpty;
    std::optional<QString> title;
};

class ObjectSelectorContent final : public QWidget {
    Q_OBJECT

public:
    static constexpr int resizeMs = 50;

    explicit ObjectSelectorContent(ObjectSelectorOptions options, QWidget *parent = nullptr);
    ~ObjectSelectorContent() override;

    const QVariant &currentItem() const { return m_current; }
    // The select callback handed to the list: the item becomes current.
    void select(QVariant item);
    // A key received on the focus stream becomes the current item.
    void focusKey(const miravolt_api::ObjectKey &key);
    // The button with this caption, or null.
    widgets::TextButton *button(const QString &caption) const;
    std::vector<widgets::TextButton *> buttons() const { return m_buttonWidgets; }
    QWidget *titleBar() const { return m_titleBar; }
    QWidget *list() const { return m_list; }
    bool dialogForm() const { return m_dialogForm; }
    // A result has been delivered.
    bool ended() const { return m_ended; }
    // The box size of the dialog form for the window's orientation and the text scale.
    QSizeF boxSize() const;

    // Ends the selector as a press of the button with `caption` would (enabled or not).
    void press(const QString &caption);
    // Ends with "Cancel" (back, Escape, a tap outside, the title bar's cross).
    void cancel();

private:
    void rebuildButtons();
    void makeSelection(const QString &caption);
    void deliver(SelectorResult result);

    ObjectSelectorOptions m_options;
    QVariant m_current;
    bool m_dialogForm = false;
    bool m_ended = false;
    QWidget *m_titleBar = nullptr;
    QWidget *m_list = nullptr;
    QWidget *m_buttonBar = nullptr;
    std::vector<widgets::TextButton *> m_buttonWidgets;
    QPointer<CompleteSelectionNotifier> m_complete;
    QPointer<RefreshNotifier> m_refresh;
};

// The empty title bar of the selectors and dialogs of lists: the theme's primary colour with
// white text, `height` high, with a row layout (16 before, 8 after).
QWidget *primaryTitleBar(const QString &objectName, int height, QWidget *owner);

// The text scale of the client (no platform scale here): the device setting, 1.0 by default.
double clientTextScale();
void setClientTextScale(double scale);

// The dialog of `showObjectSelector`: a barrier over the whole window (a tap on it cancels)
// with the selector's box in its middle.
class ObjectSelectorDialog final : public QDialog {
    Q_OBJECT

public:
    explicit ObjectSelectorDialog(QWidget *window);

    void setContent(ObjectSelectorContent *content);
    ObjectSelectorContent *content() const { return m_content; }
    QWidget *box() const { return m_box; }
    const QVariantAnimation *resizeAnimation() const { return m_resize; }
    // Back, Escape and a tap beside the box: the selector ends with "Cancel".
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void place(bool animate);

    QWidget *m_window;
    QWidget *m_box;
    ObjectSelectorContent *m_content = nullptr;
    QVariantAnimation *m_resize;
};

// The open selector dialogs (for tests and the shell's back key).
ObjectSelectorDialog *openObjectSelectorDialog(QWidget *window);

// Opens the selector on the window of `context`; completes with exactly one result. "Cancel"
// is put before the caller's actions; a "Cancel" result never carries a value.
QCoro::Task<SelectorResult> showObjectSelector(QWidget *context, ObjectSelectorOptions options);

} // namespace lists
