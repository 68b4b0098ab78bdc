#pragma once

// The enumeration inputs: ApiEnumerationDropdown shows the members of one server-side
// enumeration as a drop-down, radio tiles or a read-only text; EnumerationInput binds it to
// a record field; EnumerationDropdown to a caller holding a member's number.

#include "form/combo_box.h"
#include "form/enumeration_rules.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

class QButtonGroup;
class QRadioButton;
class QVBoxLayout;

namespace meta {
class FieldState;
}

namespace widgets {
class LoadableTextField;
}

namespace form {

using EnumerationChanged = std::function<void(std::optional<miravolt_api::EnumerationItem>)>;

struct ApiEnumerationDropdownOptions {
    // Members failing it are not offered; none offers all.
    EnumerationTest isAvailable;
    // Shown by the read-only form when nothing is selected.
    std::optional<QString> hint;
    bool inlineStyle = false;
    // A caller's frame: also marks a drop-down in an app bar or a filter row.
    bool hasDecoration = false;
    QColor selectedTextIconColor = Qt::black;
    bool useRadioButtons = false;
    // The view key: part of the cache key of the members.
    std::optional<std::string> key;
};

class ApiEnumerationDropdown final : public QWidget {
    Q_OBJECT
public:
    // Without `onChanged` the dropdown is read-only.
    ApiEnumerationDropdown(miravolt_api::EnumerationType type, EnumerationTest isSelected, EnumerationChanged onChanged,
                           ApiEnumerationDropdownOptions options = {}, QWidget *parent = nullptr);

    const EnumerationChoices &choices() const { return m_choices; }
    // The members have loaded.
    bool loaded() const { return m_loaded; }

    // What is shown: one of these is set.
    ComboBox<miravolt_api::EnumerationItem> *comboBox() const { return m_combo; }
    const std::vector<QRadioButton *> &radioButtons() const { return m_radios; }
    widgets::LoadableTextField *readOnlyField() const { return m_readOnly; }

private:
    void rebuild();

    miravolt_api::EnumerationType m_type;
    EnumerationTest m_isSelected;
    EnumerationChanged m_onChanged;
    ApiEnumerationDropdownOptions m_options;
    meta::FutureValue<miravolt_api::Enumeration> m_value;
    EnumerationChoices m_choices;
    bool m_loaded = false;
    QVBoxLayout *m_layout;
    QWidget *m_shown = nullptr;
    ComboBox<miravolt_api::EnumerationItem> *m_combo = nullptr;
    std::vector<QRadioButton *> m_radios;
    QButtonGroup *m_group = nullptr;
    widgets::LoadableTextField *m_readOnly = nullptr;
};

// The input of an enumeration field: the field's parameter names the enumeration; a field
// that names none shows an empty box 25 pixels high.
class EnumerationInput final : public QWidget {
    Q_OBJECT
public:
    // With `onChanged` the choice goes to it and nothing is written.
    explicit EnumerationInput(meta::FieldState &fieldState, EnumerationChanged onChanged = {},
                              std::optional<std::string> key = {}, QWidget *parent = nullptr);
    ~EnumerationInput() override;

    // None when the field names no enumeration.
    ApiEnumerationDropdown *dropdown() const { return m_dropdown; }
    const ActionTypeContext &actionContext() const { return m_context; }
    // True once the asset's header has been read (or found missing).
    bool assetContextRead() const { return m_assetRead; }

    // A choice (none: nothing chosen): to the input's own callback, else written as the
    // member's number (0 for nothing).
    void choose(const std::optional<miravolt_api::EnumerationItem> &member);

private:
    void rebuild();
    friend QCoro::Task<void> readAssetContext(QPointer<EnumerationInput> input, meta::Record record);

    meta::FieldState &m_fieldState;
    EnumerationChanged m_onChanged;
    std::optional<std::string> m_key;
    std::optional<miravolt_api::EnumerationType> m_type;
    ActionTypeContext m_context;
    bool m_assetRead = false;
    bool m_radio = false;
    ApiEnumerationDropdown *m_dropdown = nullptr;
    // What the drop-down shown was made for: the context and whether the field was read-only.
    std::optional<std::pair<ActionTypeContext, bool>> m_builtFor;
    int m_listener = -1;
};

// A drop-down for a caller holding a member's number (the compare operators).
class EnumerationDropdown final : public QWidget {
    Q_OBJECT
public:
    EnumerationDropdown(miravolt_api::EnumerationType type, std::optional<int> selected,
                        std::function<void(std::optional<int>)> onChanged, std::optional<QString> hint,
                        std::function<bool(int)> isAvailable = {}, bool hasDecoration = false, QWidget *parent = nullptr);

    ApiEnumerationDropdown *dropdown() const { return m_dropdown; }

private:
    ApiEnumerationDropdown *m_dropdown;
};

} // namespace form
