/*
 * Wraps a condition in a QObject so that it can be swapped as a whole and observed.
 */
#pragma once

#include "query/field_criterion_model_state.h"

#include <QObject>

namespace query {

// Holds one condition; storing a new one tells the listeners.
class FieldCriterionHolder final : public QObject {
    Q_OBJECT

public:
    explicit FieldCriterionHolder(FieldCriterionModelState state, QObject *parent = nullptr)
        : QObject(parent), m_state(std::move(state))
    {
    }

    const FieldCriterionModelState &state() const { return m_state; }
    // The state is stored before the signal, which carries no data, so slots read the new one from
    // state(). An equal state fires it too.
    void setState(FieldCriterionModelState state)
    {
        m_state = std::move(state);
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    FieldCriterionModelState m_state;
};

} // namespace query
