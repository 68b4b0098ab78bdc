#pragma once

// The state of the user-field grid of one section of an attribute set: the working copy of the
// record's "AttributeSet" field, the section's rows and columns, the code-list choices and the
// edits of every cell. Every edit changes the copy and writes the whole copy back into the
// record as a pending change; nothing is sent until the record is saved. Widget-free.

#include "explorers/user_field_rules.h"

#include "meta/results/result.h"
#include "record/attribute_set_sections.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace meta {
class FieldState;
}

namespace explorers {

class BuildUserFieldFormState final : public QObject {
    Q_OBJECT
public:
    using AttributeSetPtr = std::shared_ptr<const miravolt_api::AttributeSet>;

    // The record field the grid edits.
    struct Binding {
        // The field's current value, pending change included; null without an attribute set.
        std::function<AttributeSetPtr()> current;
        // The value the record holds without pending changes; null when it has none.
        std::function<AttributeSetPtr()> stored;
        std::function<void(AttributeSetPtr)> write;
        // Calls the listener after each change of the record; answers the unsubscriber.
        std::function<std::function<void()>(std::function<void()>)> subscribe;
    };
    using CodeListLoader =
        std::function<QCoro::Task<meta::Result<miravolt_api::GetCodeListsResult>>(std::vector<std::string> names)>;
    struct Options {
        bool canEdit = false;
        bool showResizableColumns = false;
    };

    // The host field's binding: from API 4.4.2 the field read and written as an object value
    // (what the typed field accessor does), on older servers as an AttributeSetValue.
    static Binding bindingFor(meta::FieldState &state);
    // KnowledgeBaseService.GetCodeLists through the current session.
    static CodeListLoader defaultCodeListLoader();
    // The device setting and knowledge-base edit permission of the current session.
    static Options currentOptions();

    // Reads the field and, for the condition, dimension and user-list sections, starts loading
    // the choices (not awaited).
    BuildUserFieldFormState(record::Section section, Binding binding, CodeListLoader loader, Options options,
                            QObject *parent = nullptr);
    ~BuildUserFieldFormState() override;

    const record::Section &section() const { return m_section; }
    const miravolt_api::AttributeSet &attributeSet() const { return m_attributeSet; }
    // False while the record has no attribute set: the rows are empty and read-only.
    bool hasAttributeSet() const { return m_hasAttributeSet; }
    miravolt_api::ObjectType attributeType() const { return m_attributeType; }
    int rowCount() const { return m_rowCount; }
    const std::vector<user_fields::UserFieldColumnSpec> &columns() const { return m_columns; }
    bool canEdit() const { return m_options.canEdit && m_hasAttributeSet; }
    bool showResizableColumns() const { return m_options.showResizableColumns; }
    const std::vector<miravolt_api::AttributeSet_ListValue> &listValues() const { return m_listValues; }
    const std::vector<miravolt_api::AttributeSet_WeightedValue> &weightedValues() const { return m_weightedValues; }
    const std::vector<miravolt_api::AttributeSet_DimensionValue> &dimensionValues() const { return m_dimensionValues; }

    // The field of row i ("UserText3") and its caption ("User Text 3").
    std::string fieldName(int row) const;
    QString rowCaption(int row) const;

    // The record changed: the copy is taken again and the columns rebuilt; the type, rows and
    // choices stay.
    void rebuild();

    // The cells' edits; without edit permission (or without a set) none changes anything.
    void setLabel(int row, const QString &text);
    void setHint(int row, const QString &text);
    void chooseList(int row, const miravolt_api::AttributeSet_ListValue &value);
    void chooseUnit(int row, const miravolt_api::AttributeSet_DimensionValue &value);
    void chooseConditionList(int row, const miravolt_api::AttributeSet_WeightedValue &value);
    void setWeight(int row, const QString &text);
    void setRequired(int row, bool flag);
    void orderUp(int row);
    void orderDown(int row);
    // The order text: empty drops the order, an integer m moves the field to m - 1, any other
    // text is ignored.
    void orderTextChanged(int row, const QString &text);

    std::optional<int> selectedRowIndex() const { return m_selectedRow; }
    void changeSelectedRow(int row);
    bool isRowSelected(int row) const { return m_selectedRow == row; }

Q_SIGNALS:
    // Redraw: the copy, the columns, the choices or the selected row changed.
    void changed();

private:
    QCoro::Task<void> loadElementListValues();
    void takeValue();
    bool storedHasField(const std::string &name) const;
    void edit(const std::function<bool(miravolt_api::AttributeSet &)> &change);

    record::Section m_section;
    Binding m_binding;
    CodeListLoader m_loader;
    Options m_options;
    miravolt_api::AttributeSet m_attributeSet;
    bool m_hasAttributeSet = false;
    miravolt_api::ObjectType m_attributeType;
    int m_rowCount;
    std::vector<user_fields::UserFieldColumnSpec> m_columns;
    std::vector<miravolt_api::AttributeSet_ListValue> m_listValues;
    std::vector<miravolt_api::AttributeSet_WeightedValue> m_weightedValues;
    std::vector<miravolt_api::AttributeSet_DimensionValue> m_dimensionValues;
    std::optional<int> m_selectedRow;
    std::function<void()> m_unsubscribe;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace explorers
