#pragma once

// The inputs of hierarchy fields: the node's name, and the hierarchy browser on the tree of
// the field's root when the field is entered; in document trees the browser also offers
// "New Folder".

#include "form/code_inputs.h"

#include "meta/values/value.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace meta {
class Field;
class FieldState;
class RecordKey;
} // namespace meta

namespace form {

class HierarchyDisplayField;

struct HierarchyInputRules {
    // The tree's root: the root key of the field's object type, or for code-list hierarchies
    // a hierarchy key whose id is the negated list id of the attribute-set field (no id
    // without one: an invalid key).
    static miravolt_api::ObjectKey rootObjectKey(const meta::Field &field);
    // The field's key, or when unset its foreign object key.
    static miravolt_api::ObjectKey currentValue(const meta::FieldState &fieldState);
    // A new category of an action (a path holding "CategoryID", not on a defect) also clears
    // its contractor and sub-contractor.
    static bool categoryRuleApplies(const meta::FieldState &fieldState, const miravolt_api::ObjectKey &chosen);
    // The value written: the key when it has a non-zero id or a path, else an empty value.
    static meta::ValuePtr valueOf(const miravolt_api::ObjectKey &key);
    // The key a "Select" or "Clear" hands on: the node's own when it has a path, an id above 0
    // or a time stamp, or offline; else an empty key of its type.
    static miravolt_api::ObjectKey keyHandedOn(const miravolt_api::ObjectKey &node, bool offline);
    // "<path> : <id>" (with the cached header's code value on a second line) for an id of 1
    // or more, else the caption.
    static QString tooltip(const meta::FieldState *fieldState, const miravolt_api::ObjectKey &value);
    // Browser actions in document trees work on the root or on a folder (a path ending in "/").
    static bool documentActionEnabled(const miravolt_api::ObjectKey &node, const QString &action);
    // The path of a new folder under `parentPath`; none (with the reason) for an empty name or
    // one that would name another path ("/", "\\", "..", control characters).
    static std::optional<std::string> newFolderPath(const std::string &parentPath, const std::string &name,
                                                    QString *reason = nullptr);
    // "View " and the type's name: the browser's action that opens the node.
    static QString viewObjectActionId(miravolt_api::ObjectType type);
};

// One extra button of the hierarchy browser: given the selected node's path, its handler
// answers the step the browser runs.
struct HierarchyAction {
    QString text;
    bool enabled = true;
    std::function<std::function<void()>(const std::string &path)> handler;
};

struct HierarchyBrowserRequest {
    QWidget *context = nullptr;
    miravolt_api::ObjectKey rootKey;
    miravolt_api::ObjectKey value;
    std::optional<QString> caption;
    meta::FieldState *fieldState = nullptr;
    bool readOnly = false;
    std::vector<HierarchyAction> actions;
    // Document trees: which node allows which action, and children shown collapsed.
    std::function<bool(const miravolt_api::ObjectKey &, const QString &)> actionEnabled;
    // As actionEnabled, for tests that need the node's whole header (a file's IsFile); when
    // set it decides in place of actionEnabled.
    std::function<bool(const miravolt_api::ObjectHeader &, const QString &)> headerActionEnabled;
    bool collapsedChildren = false;
    // Document trees: the files of each folder are listed beside its folders.
    bool includeFiles = false;
};

// A node chosen with the text of the action that chose it.
struct HierarchySelection {
    miravolt_api::ObjectHeader header;
    QString action;
};

// The hierarchy browser: a selection, or none when cancelled. The explorers install theirs
// at start-up; until then every visit is cancelled.
using HierarchyBrowser = std::function<QCoro::Task<std::optional<HierarchySelection>>(HierarchyBrowserRequest)>;
HierarchyBrowser setHierarchyBrowser(HierarchyBrowser browser);
// Runs the installed browser for a caller without a hierarchy input; none when none is installed.
QCoro::Task<std::optional<HierarchySelection>> showHierarchyBrowser(HierarchyBrowserRequest request);

// Opens an object's page. The routes install it; until then the request is printed.
using ShowObject = std::function<void(QWidget *context, const std::string &keyText, const meta::RecordKey &key)>;
ShowObject setShowObject(ShowObject show);

// Creates the folder `name` under `parentPath` of the document tree `rootKey`, then refreshes
// that branch; a refused name or a failed call posts "problem creating folder: …".
QCoro::Task<void> addFolder(miravolt_api::ObjectKey rootKey, std::string parentPath, std::string name);

// "Enter folder name": a one-line field (Enter means "OK"), "Cancel" and "OK".
class NameFolderDialog final : public QDialog {
    Q_OBJECT
public:
    explicit NameFolderDialog(QWidget *parent = nullptr);
    QLineEdit *nameField() const { return m_name; }
    QString name() const;

private:
    QLineEdit *m_name;
};

class SimpleHierarchyInput final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> caption;
        meta::FieldState *fieldState = nullptr;
        // The record row hands its focus on: the browser opens when the focus arrives, not
        // on a tap.
        bool focusDriven = false;
        bool readOnly = false;
        bool showRootObjectName = false;
        WillStartEdit willStartEdit;
    };

    SimpleHierarchyInput(std::function<void(const miravolt_api::ObjectKey &)> onChanged,
                         miravolt_api::ObjectKey rootKey, miravolt_api::ObjectKey value, Options options,
                         QWidget *parent = nullptr);

    void setValue(miravolt_api::ObjectKey value);
    // Follows its field turning read-only or editable: the cursor, whether the input takes the
    // focus (and opens the browser on it), and the browser's mode.
    void setReadOnly(bool readOnly);

    int browserVisits() const { return m_counter; }
    HierarchyDisplayField *display() const { return m_display; }
    bool rootValid() const { return m_rootValid; }

    QCoro::Task<void> showBrowser();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rebuild();
    std::vector<HierarchyAction> extraActions();

    std::function<void(const miravolt_api::ObjectKey &)> m_onChanged;
    miravolt_api::ObjectKey m_root;
    miravolt_api::ObjectKey m_value;
    Options m_options;
    bool m_rootValid;
    // A question or picker of the input is open.
    bool m_showing = false;
    int m_counter = 0;
    QVBoxLayout *m_layout;
    HierarchyDisplayField *m_display = nullptr;
};

// The hierarchy input of a record field.
class HierarchyInput final : public QWidget {
    Q_OBJECT
public:
    explicit HierarchyInput(meta::FieldState &fieldState,
                            std::function<void(const miravolt_api::ObjectKey &)> onChanged = {},
                            QWidget *parent = nullptr);
    ~HierarchyInput() override;

    SimpleHierarchyInput *input() const { return m_input; }
    // The chosen key: the category rule, else the given callback, else one Update.
    void onChanged(const miravolt_api::ObjectKey &key);

private:
    meta::FieldState &m_fieldState;
    std::function<void(const miravolt_api::ObjectKey &)> m_onChanged;
    SimpleHierarchyInput *m_input;
    int m_listener = -1;
};

} // namespace form
