#pragma once

// The valuation inputs of the asset, asset type and action completion forms: the valuation
// asset switch, the manual residual flag, the creation and expiry dates and the function of an
// asset (with the "Estimate" box), the asset type's valuation flag and percentages, the
// valuation measurement with its unit, the list of the asset's valuation transactions, and the
// disposal figures of a completion. Their rules live in valuation_input_rules.h; the dialogs
// they ask come through commands::FieldCommandDependencies::valuationDialogs.

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QVBoxLayout;

namespace meta {
class FieldState;
}

namespace form {
class BooleanInput;
class TextInput;
} // namespace form

namespace lists {
class ObjectListPage;
}

namespace custom_fields {

class DisposalValuation;
class PercentageValue;
class ResidualValueRecalculation;
class ValuationAssetSwitch;

// Installs the builders of these inputs by the position of their configurations.
void installValuationInputs();

// The check box of `ValuationAsset`: switching a valued asset off asks for the write-back date.
class AssetValuationView final : public QWidget {
    Q_OBJECT
public:
    explicit AssetValuationView(meta::FieldState &fieldState, QWidget *parent = nullptr);

    form::BooleanInput *input() const { return m_input; }
    ValuationAssetSwitch &rules() const { return *m_switch; }

private:
    meta::FieldState &m_fieldState;
    ValuationAssetSwitch *m_switch;
    form::BooleanInput *m_input;
};

// The check box of `ManCalcRes`, which recalculates the residual value when the modification
// has changed.
class ModifyResidualByView final : public QWidget {
    Q_OBJECT
public:
    explicit ModifyResidualByView(meta::FieldState &fieldState, QWidget *parent = nullptr);
    ~ModifyResidualByView() override;

    form::BooleanInput *input() const { return m_input; }

private:
    meta::FieldState &m_fieldState;
    std::unique_ptr<ResidualValueRecalculation> m_rules;
    form::BooleanInput *m_input;
};

// `YearCreated`, `Expiry` or `FunctionID` of an asset: from API 4.3.4 a date or hierarchy input
// whose change goes to the valuation rules, before it the ordinary input; `YearCreated` is
// followed by "Estimate" and the box of "ActualAge".
class AssetDateCreatedOrFunctionView final : public QWidget {
    Q_OBJECT
public:
    explicit AssetDateCreatedOrFunctionView(meta::FieldState &fieldState, QWidget *parent = nullptr);
    ~AssetDateCreatedOrFunctionView() override;

    QWidget *input() const { return m_input; }
    // None except beside `YearCreated`.
    QCheckBox *estimateBox() const { return m_estimate; }

private:
    void refreshEstimate();

    meta::FieldState &m_fieldState;
    QWidget *m_input = nullptr;
    QCheckBox *m_estimate = nullptr;
    int m_listener = -1;
};

// The asset type's `ValItem`: clearing it clears `DepItem` too.
class ValuationItemView final : public QWidget {
    Q_OBJECT
public:
    explicit ValuationItemView(meta::FieldState &fieldState, QWidget *parent = nullptr);

    form::BooleanInput *input() const { return m_input; }

private:
    form::BooleanInput *m_input;
};

// A percentage of an asset type (`StandRes`, `DepRate`), kept within 0 to 100; the rate is set
// back to 0 while no depreciation method is chosen.
class PercentageValueView final : public QWidget {
    Q_OBJECT
public:
    explicit PercentageValueView(meta::FieldState &fieldState, QWidget *parent = nullptr);
    ~PercentageValueView() override;

    form::TextInput *input() const { return m_input; }

private:
    meta::FieldState &m_fieldState;
    std::unique_ptr<PercentageValue> m_rules;
    form::TextInput *m_input;
    int m_listener = -1;
};

// `Measurement`: the text input with the unit of the asset type after the number while the
// field is read-only (loaded once, when it opens read-only), no suffix otherwise.
class ValuationMeasurementView final : public QWidget {
    Q_OBJECT
public:
    explicit ValuationMeasurementView(meta::FieldState &fieldState, QWidget *parent = nullptr);
    ~ValuationMeasurementView() override;

    form::TextInput *input() const { return m_input; }
    const QString &unit() const { return m_unit; }

Q_SIGNALS:
    // The unit arrived and the input was made again.
    void unitShown();

private:
    void rebuild();

    meta::FieldState &m_fieldState;
    QVBoxLayout *m_layout;
    QPointer<form::TextInput> m_input;
    QString m_unit;
    bool m_shownReadOnly = false;
    int m_listener = -1;
};

// `AssetValuationTransactions`: the asset's valuation transactions in the simple list layout,
// between 150 and 555 high.
class AssetValuationTransactionsList final : public QWidget {
    Q_OBJECT
public:
    explicit AssetValuationTransactionsList(meta::FieldState &fieldState, QWidget *parent = nullptr);

    lists::ObjectListPage *page() const { return m_page; }

    static constexpr int minimumListHeight = 150;
    static constexpr int maximumListHeight = 555;

private:
    lists::ObjectListPage *m_page;
};

// `MeasurementAfterDisposal` or `ProceedsFromDisposal` of a completion: the ordinary input;
// when the focus leaves it with a new value, the disposal figures are recalculated on the next
// turn of the event loop.
class DisposalValuationActionCompletionView final : public QWidget {
    Q_OBJECT
public:
    explicit DisposalValuationActionCompletionView(meta::FieldState &fieldState, QWidget *parent = nullptr);
    ~DisposalValuationActionCompletionView() override;

    QWidget *input() const { return m_input; }

private:
    void focusChanged(QWidget *old, QWidget *now);

    meta::FieldState &m_fieldState;
    std::unique_ptr<DisposalValuation> m_rules;
    QWidget *m_input;
};

} // namespace custom_fields
