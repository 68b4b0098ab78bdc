#pragma once

#include "meta/runtime/clock.h"
#include "meta/values/value.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace meta {
class FieldState;
}

namespace form {

// The rules of the check box of a boolean field: what it shows, when it can be used (not
// read-only, not within 500 ms of the last change, and once the pre-edit check allowed it),
// and the value a change writes.
class BooleanInputModel final : public QObject {
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(meta::ValuePtr)>;

    // Runs the pre-edit check at once; the box stays disabled until it answers true.
    explicit BooleanInputModel(meta::FieldState &fieldState, ChangeCallback onChanged = {}, QObject *parent = nullptr);

    // "TextInput cannot be used for <field state>" for a field that is not boolean.
    const std::optional<QString> &errorText() const { return m_error; }
    bool checked() const;
    bool busy() const { return m_busy; }
    bool enabled() const;
    // The box reports a new state.
    void setChecked(bool checked);

    static constexpr meta::Duration busyTime{500};

Q_SIGNALS:
    void changed();

private:
    meta::FieldState &m_fieldState;
    ChangeCallback m_onChanged;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_editAllowed = false;
};

} // namespace form
