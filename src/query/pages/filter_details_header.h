#pragma once

// The filter details of the filter builder page ("View Details"): name, description, the
// attribute sets, the action category, the owner and "Use field names in SQL". The rules are
// the query library's (filter_builder_rules.h).

#include "query/view_editor_controller.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace lists {
class MultipleSelectionController;
}

namespace query {

class FilterDetailsHeader final : public QWidget {
    Q_OBJECT

public:
    // `onChanged` hears a change of the attribute sets or the category.
    FilterDetailsHeader(ViewEditorController *controller, std::string routeOwner, std::function<void()> onChanged,
                        lists::MultipleSelectionController *selection, QWidget *parent = nullptr);

    bool detailsOpen() const;
    QLineEdit *nameField() const { return m_name; }
    QLabel *nameCounter() const { return m_counter; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QLabel *ownerLabel() const { return m_owner; }
    QCheckBox *useFieldNames() const { return m_useFieldNames; }
    QLineEdit *categoryField() const { return m_category; }
    QWidget *assetAttributes() const { return m_assetAttributes; }
    QWidget *inspectionAttributes() const { return m_inspectionAttributes; }

    // The category picker: Select stores the chosen id and shows its name, Clear stores -1.
    QCoro::Task<void> pickCategory();
    void setActionCategorySelected(const miravolt_api::ObjectHeader &header);
    void resetActionCategoryDropdown();

private:
    void setCategoryData(std::int32_t id);
    void onTextChange();
    void chooseAssetSet(const miravolt_api::AttributeSet &set);
    void chooseInspectionSet(const miravolt_api::AttributeSet &set);
    void chooseSet(const miravolt_api::AttributeSet &set, std::int32_t &selected,
                   void (ViewEditorController::*setId)(std::int32_t),
                   void (*store)(miravolt_api::Filter &filter, std::int32_t id));

    QPointer<ViewEditorController> m_controller;
    std::string m_routeOwner;
    std::function<void()> m_onChanged;
    QToolButton *m_toggle;
    QWidget *m_content;
    QLineEdit *m_name;
    QLabel *m_counter;
    QPlainTextEdit *m_description;
    QWidget *m_assetAttributes = nullptr;
    QWidget *m_inspectionAttributes = nullptr;
    QLineEdit *m_category = nullptr;
    QLabel *m_owner;
    QCheckBox *m_useFieldNames = nullptr;
    QString m_initialName;
    QString m_initialDescription;
    std::int32_t m_selectedAssetSet = 0;
    std::int32_t m_selectedInspectionSet = 0;
    miravolt_api::ObjectKey m_selectedCategoryKey;
};

} // namespace query
