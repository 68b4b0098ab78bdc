#pragma once

#include "meta/metadata/field.h"
#include "meta/records/change.h"
#include "meta/records/record_controller.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace meta {

// Binds a field to the controller of one open form: the field's initial and current value
// in the controller's current record, the user's edits as changes, listeners told when the
// record changes, and the read-only and hidden rules. Holds no record of its own.
class FieldState {
public:
    FieldState(Field field, std::shared_ptr<RecordController> controller, bool isPreviewDialog = false);
    ~FieldState();
    FieldState(const FieldState &) = delete;
    FieldState &operator=(const FieldState &) = delete;

    const Field &field() const { return m_field; }
    const Record &record() const;
    RecordModel *model() const { return m_controller->model(); }
    // The field's pending change, or a NoChange.
    ChangePtr change() const;

    // The stored value (through `convert`), else the empty value of the field's type.
    ValuePtr getInitialValue(const Record::Convert &convert = {}) const;
    ValuePtr initialValue() const { return getInitialValue(); }
    // Cleared: the empty value; Update: its value; NoChange: the initial value. A Diff
    // throws std::logic_error("Value for <change>").
    ValuePtr getCurrentValue(const Record::Convert &convert = {}) const;
    ValuePtr currentValue() const { return getCurrentValue(); }

    bool readOnly() const;
    // Asked again while the listeners of one notice run (a row and its input each ask), the
    // answer for the same state is the first one's.
    bool hidden() const;
    void setForcedReadOnly(bool forced) { m_forcedReadOnly = forced; }

    // Marks the field dirty (unless a NoChange) and, for an object record, publishes the
    // state's update holding the record updated with the change, its dirty changes
    // recalculated. Errors of
    // Record::updated reach the caller; nothing is dispatched then.
    void performUpdate(const ChangePtr &change);
    // Object records only: publishes the record updated with every change, without dirty
    // marks.
    void performUpdates(const ChangeMap &changes);
    void undo() { performUpdate(makeNoChange()); }
    void loadRecord() { m_controller->refresh(); }
    // The field items of the controller's loaded form, in form order; none while not loaded.
    std::optional<std::vector<FormFieldData>> formItems() const { return m_controller->formItems(); }

    // The first listener subscribes to the controller, removing the last unsubscribes.
    int addListener(std::function<void()> listener);
    void removeListener(int listener);
    void dispose();

    static const std::vector<std::string> &valuationFormIds();

    // "FieldState(<attribute>, <value type>, <initial value>, <current value>)". The initial
    // value is shown only while the record is neither new nor existing ("null" otherwise);
    // a pending Diff shows as the change.
    std::string toString() const;

private:
    void notify();
    bool computeHidden() const;

    Field m_field;
    // The field's fixed answers, asked by every row at every notice of its record: its form
    // and object attribute, its value type, and whether it is a Sys field the form hides.
    std::shared_ptr<const FormAttribute> m_form;
    std::shared_ptr<const ObjectAttribute> m_object;
    miravolt_api::ValueType m_valueType;
    bool m_hiddenSysField = false;
    std::shared_ptr<RecordController> m_controller;
    bool m_isPreviewDialog;
    bool m_forcedReadOnly = false;
    std::vector<std::pair<int, std::function<void()>>> m_listeners;
    int m_nextListener = 1;
    int m_subscription = -1;
    bool m_notifying = false;
    // hidden() of the state it was asked for, kept while a notice's listeners run.
    mutable std::shared_ptr<const RecordState> m_hiddenFor;
    mutable bool m_hiddenAnswer = false;
};

} // namespace meta
