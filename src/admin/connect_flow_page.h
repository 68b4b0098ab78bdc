#pragma once

// One integration flow in its full-window dialog: the flow's shown parameters as a form built
// at run time, the enable button and "Update Flow" while a field differs. What it shows comes
// from FlowConfigFormModel (flow_rules.h).

#include "admin/flow_rules.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <string>

class QVBoxLayout;

namespace form {
class InputFieldCard;
}
namespace lists {
class RefreshableObjectList;
}
namespace widgets {
class IconButton;
class MiravoltTick;
}

namespace admin {

// One shown parameter: its label above the input the parameter's kind chooses, on a card in
// the highlighted list-item colour while the value differs from the loaded one.
class FlowConfigField final : public QWidget {
    Q_OBJECT
public:
    FlowConfigField(std::string name, FlowConfigFormModel &model, QWidget *parent = nullptr);

    const std::string &name() const { return m_name; }
    form::InputFieldCard *card() const { return m_card; }
    QWidget *input() const { return m_input; }
    // Sets the edited value; the form rebuilds what depends on it.
    void update(nlohmann::ordered_json value);

private:
    QWidget *makeInput(const FlowConfigFieldModel &field);
    void refreshCard();

    std::string m_name;
    FlowConfigFormModel &m_model;
    form::InputFieldCard *m_card = nullptr;
    QWidget *m_input = nullptr;
};

// "Update Flow": the record tick, turning while the form is busy.
class FlowSubmitButton final : public QAbstractButton {
    Q_OBJECT
public:
    FlowSubmitButton(QColor colour, QWidget *parent = nullptr);
    widgets::MiravoltTick *tick() const { return m_tick; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override {}

private:
    widgets::MiravoltTick *m_tick;
};

class ConnectFlowPage final : public QWidget {
    Q_OBJECT
public:
    ConnectFlowPage(const QString &title, const QString &productId, FlowServices services = FlowServices::defaults(),
                    QWidget *parent = nullptr);
    ~ConnectFlowPage() override;

    FlowConfigFormModel &model() { return *m_model; }
    widgets::IconButton *enableButton() const;
    FlowSubmitButton *submitButton() const { return m_submit; }
    lists::RefreshableObjectList *list() const;
    QList<FlowConfigField *> fields() const;

private:
    void modelChanged();
    void showFields();

    FlowConfigFormModel *m_model;
    QPointer<widgets::IconButton> m_enable;
    QPointer<FlowSubmitButton> m_submit;
    QPointer<lists::RefreshableObjectList> m_list;
    QPointer<QVBoxLayout> m_column;
};

} // namespace admin
