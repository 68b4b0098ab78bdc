#pragma once

// What the asset's overall condition field shows, without a display: the ordinary code input
// while the asset's condition is set by hand ("ManCalcCnd"), else the condition derived from
// its attribute set, read-only, recomputed from the cached code lists on every change of the
// record. The field never writes the derived condition.

#include "custom_fields/overall_condition_calculation.h"
#include "record/code_field_service.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace meta {
class FieldState;
}

namespace custom_fields {

class AssetOverallConditionInputState final : public QObject {
    Q_OBJECT
public:
    struct Shown {
        // The ordinary code input of the field; else a read-only text.
        bool manual = false;
        QString text;
        bool dimmed = false;
        bool loading = false;
        // A long press reads the code lists and "MaxCode" afresh.
        bool longPressReloads = false;
    };

    // Listens to `fieldState` and makes the first calculation at once.
    AssetOverallConditionInputState(meta::FieldState &fieldState, record::CodeFieldService codes,
                                    QObject *parent = nullptr);
    ~AssetOverallConditionInputState() override;

    bool manual() const;
    bool loading() const { return m_loading; }
    const std::shared_ptr<OverallConditionCalculation> &calculation() const { return m_calculation; }
    Shown shown() const;

    // A long press: every list and "MaxCode" read afresh.
    void reload() { load(true); }

Q_SIGNALS:
    void changed();

private:
    friend QCoro::Task<void> runCalculation(QPointer<AssetOverallConditionInputState> state,
                                            std::shared_ptr<OverallConditionCalculation> calculation, bool force);
    void fieldChanged();
    void load(bool force);
    bool hasAttributeSet() const;

    meta::FieldState &m_fieldState;
    record::CodeFieldService m_codes;
    int m_listener = -1;
    bool m_loading = false;
    std::shared_ptr<OverallConditionCalculation> m_calculation;
};

} // namespace custom_fields
