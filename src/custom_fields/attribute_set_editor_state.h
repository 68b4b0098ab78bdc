#pragma once

// The attribute set editor's rules and state, without a display: when the field is hidden or
// read-only, which referenced set a record fetches first, and the working copy of the field's
// "AttributeSet" that every edit of the description, the notes, the defect element list and
// the condition type changes and writes back whole.

#include "record/attribute_set_sections.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace meta {
class Record;
}

namespace custom_fields {

// The attribute set a standard inspection or a standard defect refers to: a pending update of
// "AttributeID" gives its id (0 for an empty value), any other pending change 0; without a
// pending change the stored key's id (0 when absent).
std::int32_t referencedAttributeSetId(const meta::Record &record);
// Hidden on standard inspections and standard defects while they refer to no set (id below 1).
bool attributeSetEditorHidden(const meta::Record *record);
// Read-only from API 4.3.8 unless the session may edit the knowledge base.
bool attributeSetEditorReadOnly(const meta::Record *record);
// The id of the set that asset types, standard inspections, standard defects and action
// categories fetch into the field before the editor shows; 0 (nothing to fetch) for the
// attribute set object itself, a cleared or otherwise changed "AttributeID" and no key.
std::int32_t attributeSetIdToFetch(const meta::Record &record);

// Whether a fetched set goes into the field: not when the fetch failed, nor over a set of the
// same id, which may hold the user's unsaved edits of it.
bool writesFetchedSet(const std::shared_ptr<const miravolt_api::AttributeSet> &held,
                      const std::shared_ptr<const miravolt_api::AttributeSet> &fetched);

// The defect element list choices: "<Empty>" (id -1) and one entry per code list, sorted by
// their descriptions in character-code order.
std::vector<miravolt_api::AttributeSet_ElementListValue> elementListChoices(const miravolt_api::GetCodeListsResult &lists);

inline constexpr const char *conditionTypeQuestion =
    "Changing the Condition Type will clear all condition scores for Assets that use this Attribute Set. "
    "\n\nAre you sure you want to continue?";

class AttributeSetEditorState final : public QObject {
    Q_OBJECT
public:
    using SetPtr = std::shared_ptr<const miravolt_api::AttributeSet>;
    // How the state reaches the record field and the screen.
    struct Access {
        // The field's current set; null when it holds none.
        std::function<SetPtr()> read;
        std::function<void(SetPtr)> write;
        // Whether the field is hidden now (nothing is written while it is).
        std::function<bool()> hidden;
        // Saves the record.
        std::function<void()> save;
        // Asks the question with "Yes" and "No"; true only for "Yes".
        std::function<QCoro::Task<bool>(QString question)> confirm;
        // KnowledgeBaseService.GetCodeLists for the name "ElementList"; none when it failed.
        std::function<QCoro::Task<std::optional<miravolt_api::GetCodeListsResult>>()> loadElementLists;
    };

    // `recordType`: the object type of the form. Reads the field and, for asset sets, starts
    // loading the element lists.
    AttributeSetEditorState(miravolt_api::ObjectType recordType, Access access, bool canEdit, QObject *parent = nullptr);
    ~AttributeSetEditorState() override;

    bool hasSet() const { return m_hasSet; }
    const miravolt_api::AttributeSet &attributeSet() const { return m_set; }
    miravolt_api::ObjectType attributeType() const { return m_attributeType; }
    const std::vector<record::Section> &sections() const { return m_sections; }
    // Editable only with the permission and a set to edit.
    bool canEdit() const { return m_canEdit && m_hasSet; }
    bool showsDescription() const;
    bool showsConditionType() const { return m_attributeType == miravolt_api::ObjectType_Asset; }
    bool showsElementList() const { return m_attributeType == miravolt_api::ObjectType_Asset; }
    const std::vector<miravolt_api::AttributeSet_ElementListValue> &elementListChoices() const { return m_choices; }
    // The set's element list when it names one (id 1 or more).
    std::optional<miravolt_api::AttributeSet_ElementListValue> selectedElementList() const;
    bool savePending() const { return m_savePending; }

    // The texts, at every change; a text equal to the copy's, or a hidden field, writes nothing.
    void descriptionChanged(const QString &text);
    void notesChanged(const QString &text);
    void chooseElementList(const miravolt_api::AttributeSet_ElementListValue &choice);
    // Another type than the copy's asks first; "Yes" writes it and asks for a save at the next
    // rebuild.
    QCoro::Task<void> chooseConditionType(miravolt_api::ConditionType type);
    // The record changed: the copy is read afresh and a pending save runs.
    void rebuild();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> loadElementLists();
    void takeValue();
    void write();

    miravolt_api::ObjectType m_recordType;
    Access m_access;
    bool m_canEdit;
    miravolt_api::AttributeSet m_set;
    bool m_hasSet = false;
    miravolt_api::ObjectType m_attributeType = miravolt_api::ObjectType_None;
    std::vector<record::Section> m_sections;
    std::vector<miravolt_api::AttributeSet_ElementListValue> m_choices;
    bool m_savePending = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace custom_fields
