#pragma once

// The input of an asset's overall condition: the derived condition as read-only text (a long
// press reads its lists afresh), or the ordinary code input while the condition is set by
// hand.

#include "record/code_field_service.h"

#include <QPointer>
#include <QWidget>

namespace meta {
class FieldState;
}

namespace custom_fields {

class AssetOverallConditionInputState;

class AssetOverallConditionInput final : public QWidget {
    Q_OBJECT
public:
    AssetOverallConditionInput(meta::FieldState &fieldState, record::CodeFieldService codes,
                               QWidget *parent = nullptr);
    ~AssetOverallConditionInput() override;

    AssetOverallConditionInputState &state() const { return *m_state; }
    // The input shown now: a widgets::LoadableTextField or a form::CodeIdInput.
    QWidget *shownInput() const { return m_shown; }

private:
    void refresh();

    meta::FieldState &m_fieldState;
    AssetOverallConditionInputState *m_state;
    QPointer<QWidget> m_shown;
    bool m_shownManual = false;
    bool m_refreshQueued = false;
};

} // namespace custom_fields
