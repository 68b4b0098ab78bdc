#pragma once

// The inputs of the financial tool forms: the summary fields of a posting run, the check
// lists of value transaction types and batch revaluation options, and the filter every tool
// puts back from the user's preferences.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QVBoxLayout;

namespace meta {
class FieldState;
}

namespace form {
class ComboBoxBase;
}

namespace miravolt_api {
class EnumerationItem;
}

namespace custom_fields {

class SummaryFieldSlots;
class ValueTransactionSelection;
class BatchRevaluationSelection;

// Four rows, each a drop-down of the server's summary fields and a level box. Opening loads
// the fields, then fills the slots and the run's dates from the stored "PostValParameters".
class SummaryFieldsWidget final : public QWidget {
    Q_OBJECT
public:
    explicit SummaryFieldsWidget(meta::FieldState &fieldState, QWidget *parent = nullptr);
    ~SummaryFieldsWidget() override;

    SummaryFieldSlots &slots() const { return *m_slots; }
    form::ComboBoxBase *slotBox(int slot) const { return m_boxes.at(std::size_t(slot - 1)); }
    QLineEdit *levelBox(int slot) const { return m_levelBoxes.at(std::size_t(slot - 1)); }

private:
    QCoro::Task<void> open();
    void showSlots();
    void fieldChanged();

    meta::FieldState &m_fieldState;
    SummaryFieldSlots *m_slots;
    std::array<QWidget *, 4> m_rows{};
    std::array<form::ComboBoxBase *, 4> m_boxes{};
    std::array<QLineEdit *, 4> m_levelBoxes{};
    int m_listener = -1;
    bool m_writing = false;
};

// A column of check boxes over the members of the enumeration the field's metadata names.
class FinancialOptionCheckList : public QWidget {
    Q_OBJECT
public:
    ~FinancialOptionCheckList() override;

    // The boxes in the members' order; none until the members have loaded.
    const std::vector<QCheckBox *> &boxes() const { return m_boxes; }

protected:
    explicit FinancialOptionCheckList(meta::FieldState &fieldState, QWidget *parent);

    // Starts loading the members; `loaded` takes them once they are in.
    void start();
    void showBoxes();
    // The boxes' ticks and whether they can change, from the rules.
    void refreshBoxes();
    meta::FieldState &fieldState() const { return m_fieldState; }

    virtual void membersLoaded(std::vector<miravolt_api::EnumerationItem> items) = 0;
    virtual std::size_t memberCount() const = 0;
    virtual QString memberText(std::size_t item) const = 0;
    virtual bool memberChecked(std::size_t item) const = 0;
    virtual bool memberEnabled(std::size_t item) const = 0;
    virtual void memberToggled(std::size_t item, bool checked) = 0;

private:
    QCoro::Task<void> load();

    meta::FieldState &m_fieldState;
    QVBoxLayout *m_layout;
    std::vector<QCheckBox *> m_boxes;
};

// The value transaction types of a posting run, with "All".
class PostTransactionsValuationInput final : public FinancialOptionCheckList {
    Q_OBJECT
public:
    explicit PostTransactionsValuationInput(meta::FieldState &fieldState, QWidget *parent = nullptr);
    ~PostTransactionsValuationInput() override;

    ValueTransactionSelection &selection() const { return *m_selection; }

protected:
    void membersLoaded(std::vector<miravolt_api::EnumerationItem> items) override;
    std::size_t memberCount() const override;
    QString memberText(std::size_t item) const override;
    bool memberChecked(std::size_t item) const override;
    bool memberEnabled(std::size_t item) const override;
    void memberToggled(std::size_t item, bool checked) override;

private:
    std::unique_ptr<ValueTransactionSelection> m_selection;
};

// The options of a batch revaluation; which boxes can change follows the record's method.
class BatchRevaluationOptionsInput final : public FinancialOptionCheckList {
    Q_OBJECT
public:
    explicit BatchRevaluationOptionsInput(meta::FieldState &fieldState, QWidget *parent = nullptr);
    ~BatchRevaluationOptionsInput() override;

    BatchRevaluationSelection &selection() const { return *m_selection; }

protected:
    void membersLoaded(std::vector<miravolt_api::EnumerationItem> items) override;
    std::size_t memberCount() const override;
    QString memberText(std::size_t item) const override;
    bool memberChecked(std::size_t item) const override;
    bool memberEnabled(std::size_t item) const override;
    void memberToggled(std::size_t item, bool checked) override;

private:
    void readMethod();

    std::unique_ptr<BatchRevaluationSelection> m_selection;
    int m_listener = -1;
};

// The ordinary object input of a tool's filter, which puts back the filter the user last ran
// the tool with, unless the field has been given one meanwhile.
class FilterObjectKeyCustomView final : public QWidget {
    Q_OBJECT
public:
    explicit FilterObjectKeyCustomView(meta::FieldState &fieldState, QWidget *parent = nullptr);

    QWidget *input() const { return m_input; }

private:
    QCoro::Task<void> setUserSelectedFilter();

    meta::FieldState &m_fieldState;
    QWidget *m_input;
};

} // namespace custom_fields
