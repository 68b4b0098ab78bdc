#pragma once

// The inputs of code and code-list fields. A code shows as radio rows when its list is
// short, else as a browser field that shows the code's description and opens the code
// browser; a code list as a drop-down of the lists of the attribute's name.

#include "form/code_input_rules.h"
#include "form/combo_box.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QButtonGroup;
class QRadioButton;
class QVBoxLayout;

namespace meta {
class FieldState;
}

namespace form {

class CodeIdDisplayField;
class DropDownArrow;

using WillStartEdit = std::function<QCoro::Task<bool>()>;
using IdChanged = std::function<void(std::optional<std::int32_t>)>;

// What the code browser is asked to show.
struct CodeBrowserRequest {
    QWidget *context = nullptr;
    record::CodeListId codeListId;
    std::int32_t codeId = 0;
    bool readOnly = false;
    std::optional<QString> caption;
};
// The code browser: the item chosen, or none when cancelled. The explorers install theirs
// at start-up; until then every visit is cancelled.
using CodeBrowser = std::function<QCoro::Task<std::optional<miravolt_api::CodeListItem>>(CodeBrowserRequest)>;
QCoro::Task<std::optional<miravolt_api::CodeListItem>> showCodeFieldListBrowser(CodeBrowserRequest request);
CodeBrowser setCodeBrowser(CodeBrowser browser);

// The check before a look-up field is edited: false for a read-only field, else the field
// commands' pre-edit check.
QCoro::Task<bool> recordFieldPreEditCheck(QObject *context, meta::FieldState &fieldState);

class SimpleCodeIdInput final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        WillStartEdit willStartEdit;
        std::optional<QString> caption;
        bool noRadioButtons = false;
        bool readOnly = false;
    };

    SimpleCodeIdInput(std::int32_t codeId, record::CodeListId codeListId, IdChanged onChanged, Options options,
                      QWidget *parent = nullptr);

    // The owner's new value.
    void setCodeId(std::int32_t codeId);

    const record::CodeListPtr &list() const { return m_list; }
    bool listLoaded() const { return m_loaded; }
    int browserVisits() const { return m_counter; }
    bool showsRadioButtons() const { return CodeInputRules::displaysRadioButtons(m_list, m_options.noRadioButtons); }
    const std::vector<QRadioButton *> &radioButtons() const { return m_radios; }
    // The browser field and its display; null while radio rows show.
    QWidget *browserField() const { return m_browser; }
    CodeIdDisplayField *display() const { return m_display; }

    // A tap on the browser field.
    QCoro::Task<void> showBrowser();

protected:
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    friend QCoro::Task<void> loadCodeList(QPointer<SimpleCodeIdInput> input);
    friend QCoro::Task<void> chooseRadio(QPointer<SimpleCodeIdInput> input, miravolt_api::CodeListItem item);
    void rebuild();
    void selectItem(const miravolt_api::CodeListItem &item);

    std::int32_t m_codeId;
    record::CodeListId m_codeListId;
    IdChanged m_onChanged;
    Options m_options;
    record::CodeListPtr m_list;
    std::optional<miravolt_api::CodeListItem> m_selected;
    bool m_loaded = false;
    bool m_shownOnce = false;
    bool m_watchFocus = false;
    int m_counter = 0;
    QVBoxLayout *m_layout;
    QWidget *m_shown = nullptr;
    std::vector<QRadioButton *> m_radios;
    QWidget *m_browser = nullptr;
    CodeIdDisplayField *m_display = nullptr;
};

// The code input of a record field; a field naming no code list shows an empty box.
class CodeIdInput final : public QWidget {
    Q_OBJECT
public:
    explicit CodeIdInput(meta::FieldState &fieldState, QWidget *parent = nullptr);
    ~CodeIdInput() override;

    SimpleCodeIdInput *input() const { return m_input; }
    // Writes the chosen code (none: 0).
    void onChanged(std::optional<std::int32_t> codeId);

private:
    meta::FieldState &m_fieldState;
    SimpleCodeIdInput *m_input = nullptr;
    int m_listener = -1;
};

class SimpleCodeListInput final : public QWidget {
    Q_OBJECT
public:
    SimpleCodeListInput(std::int32_t codeListIdValue, WillStartEdit willStartEdit, IdChanged onChanged, bool readOnly,
                        std::string codeListName, QWidget *parent = nullptr);

    void setCodeListIdValue(std::int32_t id);

    bool loading() const { return m_loading; }
    const std::vector<miravolt_api::CodeList> &lists() const { return m_lists; }
    const std::optional<miravolt_api::CodeList> &selected() const { return m_selected; }
    ComboBox<miravolt_api::CodeList> *comboBox() const { return m_combo; }
    QWidget *spinnerBox() const { return m_spinner; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    friend QCoro::Task<void> loadCodeLists(QPointer<SimpleCodeListInput> input);
    friend QCoro::Task<void> changeCodeList(QPointer<SimpleCodeListInput> input, std::optional<miravolt_api::CodeList> list);
    void rebuild();

    std::int32_t m_value;
    WillStartEdit m_willStartEdit;
    IdChanged m_onChanged;
    bool m_readOnly;
    std::string m_name;
    bool m_loading = false;
    bool m_shownOnce = false;
    std::vector<miravolt_api::CodeList> m_lists;
    std::optional<miravolt_api::CodeList> m_selected;
    QVBoxLayout *m_layout;
    QWidget *m_shown = nullptr;
    QWidget *m_spinner = nullptr;
    ComboBox<miravolt_api::CodeList> *m_combo = nullptr;
};

// The code-list input of a record field; a field naming no code list shows an empty box.
class CodeListInput final : public QWidget {
    Q_OBJECT
public:
    explicit CodeListInput(meta::FieldState &fieldState, QWidget *parent = nullptr);
    ~CodeListInput() override;

    SimpleCodeListInput *input() const { return m_input; }
    // Writes the chosen list (none: 0).
    void onChanged(std::optional<std::int32_t> listId);

private:
    meta::FieldState &m_fieldState;
    SimpleCodeListInput *m_input = nullptr;
    int m_listener = -1;
};

} // namespace form
