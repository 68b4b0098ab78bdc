#pragma once

// The attribute set editor of attribute sets, asset types, standard inspections, standard
// defects and action categories: the set's description, one folding section per group of
// user fields (each a user-field grid), the condition type and defect element list of asset
// sets, and the notes. Records that only refer to a set fetch it into the field first.

#include "record/attribute_set_sections.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace meta {
class FieldState;
class RecordController;
} // namespace meta

namespace form {
class ComboBoxBase;
}

namespace custom_fields {

class AttributeSetEditorState;

// How the editor reads and writes the field: from API 4.4.2 through the form's object field
// accessor (or the field state as an object value while the form has not loaded the field),
// on older servers as an attribute set value.
struct AttributeSetFieldAccess {
    std::function<std::shared_ptr<const miravolt_api::AttributeSet>()> read;
    std::function<void(std::shared_ptr<const miravolt_api::AttributeSet>)> write;
};
AttributeSetFieldAccess attributeSetFieldAccess(meta::FieldState &state,
                                                const std::shared_ptr<meta::RecordController> &controller);

class AttributeSetFields final : public QWidget {
    Q_OBJECT
public:
    AttributeSetFields(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller,
                       QWidget *parent = nullptr);
    ~AttributeSetFields() override;

    AttributeSetEditorState &state() const { return *m_state; }
    // Null where the record shows none.
    QLineEdit *description() const { return m_description; }
    // Null until "Other Fields" was first opened.
    QPlainTextEdit *notes() const { return m_notes; }
    form::ComboBoxBase *conditionType() const { return m_conditionType; }
    form::ComboBoxBase *elementList() const { return m_elementList; }

private:
    QWidget *makeSection(const record::Section &section, QWidget *parent);
    QWidget *labelled(const QString &label, QWidget *input, QWidget *parent);
    void scheduleRebuild();
    void showChoices();

    meta::FieldState &m_fieldState;
    AttributeSetEditorState *m_state;
    QLineEdit *m_description = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    form::ComboBoxBase *m_conditionType = nullptr;
    form::ComboBoxBase *m_elementList = nullptr;
    int m_listener = -1;
    bool m_rebuildPending = false;
};

// Fetches the set a record refers to into the field, then shows the editor; a field of the
// attribute set object itself (or a record referring to none) shows the editor at once.
class LoadAttributeSetsViewsInput final : public QWidget {
    Q_OBJECT
public:
    LoadAttributeSetsViewsInput(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller,
                                QWidget *parent = nullptr);
    ~LoadAttributeSetsViewsInput() override;

    // The editor shown; null while a fetch runs or failed with an error.
    AttributeSetFields *editor() const;
    QWidget *content() const { return m_content; }

private:
    void scheduleRefresh();
    void refresh();
    void writeFetched(const std::shared_ptr<const miravolt_api::AttributeSet> &set);

    meta::FieldState &m_fieldState;
    std::shared_ptr<meta::RecordController> m_controller;
    AttributeSetFieldAccess m_access;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    int m_shownId = -1;
    int m_listener = -1;
    bool m_refreshPending = false;
};

} // namespace custom_fields
