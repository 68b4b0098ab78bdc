#pragma once

// The value input of one condition, chosen by the field's value type (criterion_rules.h):
// a text, code, date, date-time, hierarchy or boolean input, or the "unknown data type"
// text. Index 0 edits the start value, 1 or more the end value. Every change is stored into
// the holder as a new condition.
//
// Text goes through the record form's text editor; until the form's other inputs are built,
// plain Qt inputs stand in for them: a line edit for codes and hierarchy ids, a date or
// date-time edit, and a combo box for booleans.

#include "query/criterion_rules.h"
#include "query/field_criterion_holder.h"
#include "query/views/views_dependencies.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace form {
class TextEditingController;
}

namespace query {

class CriterionInput final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        int valueIndex = 0;
        QString hint;
        bool singleLine = false;
        std::optional<QMargins> contentPadding;
        // The text input's controller; none makes the input own one.
        form::TextEditingController *controller = nullptr;
    };

    CriterionInput(FieldCriterionHolder *holder, Options options, QWidget *parent = nullptr);

    ValueInputKind kind() const { return m_kind; }
    // Stores the held condition with `value` as its start or end value.
    void valueChanged(miravolt_api::AnyValue value);

private:
    void buildText();
    void buildCode();
    void buildDate(bool dateOnly);
    void buildHierarchy();
    void buildBoolean();
    void buildUnknown();

    void textEdited();
    void holderChanged();
    // Inside a filter-builder condition container, the date input starts empty.
    bool inFindToolMode() const;

    QPointer<FieldCriterionHolder> m_holder;
    Options m_options;
    ValueInputKind m_kind;
    miravolt_api::ValueType m_valueType;
    QPointer<form::TextEditingController> m_controller;
    QString m_lastText;
    bool m_refreshing = false;
    FindConditionInputMarker m_marker;
};

} // namespace query
