#include "form/save_record_button.h"

#include "api/helpers/financial_utilities.h"
#include "meta/records/record_controller.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "widgets/buttons/miravolt_tick.h"
#include "widgets/navigation/close_navigation.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>

namespace form {

SaveControlRules saveControlRulesOf(const meta::RecordController &controller, bool completionForm, bool workstation)
{
    const auto state = controller.currentState();
    SaveControlRules rules;
    rules.op = state->op();
    rules.resultIsError = state->result() && state->result()->isFailure();
    if (state->kind() == meta::RecordState::Kind::Object)
        rules.nChanges = state->objectRecord().changes().size();
    rules.completionForm = completionForm;
    rules.workstation = workstation;
    rules.newBrandTheme = meta::getSetting(&meta::changeToNewBrandTheme).value_or(false);
    rules.financialUtility = api::isTypeFinancialUtility(state->recordKey().objectKey().objecttype());
    return rules;
}

namespace {

widgets::MiravoltTickStatus tickStatus(SaveControlRules::Status status)
{
    switch (status) {
    case SaveControlRules::Status::Busy:
        return widgets::MiravoltTickStatus::Busy;
    case SaveControlRules::Status::Broken:
        return widgets::MiravoltTickStatus::Broken;
    case SaveControlRules::Status::None:
        break;
    }
    return widgets::MiravoltTickStatus::None;
}

// The theme's small headline size.
constexpr double headlineSmall = 24;

} // namespace

SaveRecordButton::SaveRecordButton(std::shared_ptr<meta::RecordController> controller, SaveAction save,
                                   bool completionForm, bool enabled, QWidget *parent)
    : QToolButton(parent), m_controller(std::move(controller)), m_save(std::move(save)),
      m_completionForm(completionForm), m_enabled(enabled)
{
    setObjectName(QStringLiteral("SaveRecordButton"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_tick = new widgets::MiravoltTick(widgets::MiravoltTickStatus::None, Qt::white, int(headlineSmall), this);
    m_tick->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_tick);
    connect(this, &QToolButton::clicked, this, &SaveRecordButton::press);
    QPointer<SaveRecordButton> self(this);
    m_subscription = m_controller->subscribe([self] {
        if (self)
            self->update();
    });
    update();
}

SaveRecordButton::~SaveRecordButton() { m_controller->unsubscribe(m_subscription); }

void SaveRecordButton::update()
{
    m_rules = saveControlRulesOf(*m_controller, m_completionForm, false);
    m_tick->setStatus(tickStatus(m_rules.status()));
    const int size = int(headlineSmall * m_rules.sizeFactor());
    m_tick->setFixedSize(size, size);
    setToolTip(m_rules.op ? QString::fromStdString(m_rules.op->name) : QStringLiteral("Save Changes"));
    setEnabled(m_enabled && !m_rules.op);
    setMinimumSize(size + 16, size + 8);
    QWidget::update();
}

void SaveRecordButton::press()
{
    if (m_rules.op || !m_enabled)
        return;
    // The edited input ends its edit first (a currency text is formatted when it loses focus).
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    if (m_save)
        m_save(m_controller);
    if (m_completionForm)
        widgets::handleCloseNavigation(this);
}

void SaveRecordButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    if (!m_rules.nChanges || *m_rules.nChanges == 0)
        return;
    // The change count in a small badge at the top right corner.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QString text = *m_rules.nChanges > 99 ? QStringLiteral("99+") : QString::number(*m_rules.nChanges);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    const int width = std::max(16, painter.fontMetrics().horizontalAdvance(text) + 6);
    const QRect badge(rect().right() - width, 0, width, 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xE5, 0x39, 0x35));
    painter.drawRoundedRect(badge, 8, 8);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
}

} // namespace form
