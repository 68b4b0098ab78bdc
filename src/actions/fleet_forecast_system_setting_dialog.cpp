/*
 * Edits the fleet forecast settings in two layers: a state object that holds the texts and the
 * saving rules without any widget, and a dialog that writes input straight into that state. Stored
 * values become text in the state's constructor and leave again as id and text pairs from
 * settings(). Typing weeks updates the state and the Save button directly, while the organisation
 * tick goes through changed(), which replaces both field boxes. Saving or cancelling takes effect
 * once; the callback then gets the settings or none.
 */
#include "actions/fleet_forecast_system_setting_dialog.h"

#include "form/combo_box.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/metadata/miravolt_object_meta.h"
#include "meta/metadata/miravolt_object_meta_registry.h"
#include "meta/metadata/object_attribute.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/theme/theme_roles.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace actions {

FleetForecastStoredSettings FleetForecastStoredSettings::current()
{
    using meta::SystemPreference;
    // Designated initialisers must follow the member order of the struct, so reordering its
    // members means reordering these lines.
    return {.usageWeeks = meta::getSetting(&SystemPreference::fleetForecastUsage),
            .periodWeeks = meta::getSetting(&SystemPreference::fleetForecastPeriod),
            .driverNameField = meta::getSetting(&SystemPreference::fleetForecastDriverNameField),
            .driverEmailField = meta::getSetting(&SystemPreference::fleetForecastDriverEmailField),
            .useOrgEmail = meta::getSetting(&SystemPreference::fleetForecastUseOrgEmail)};
}

FleetForecastOptionsState::FleetForecastOptionsState(std::vector<QString> userTextFields,
                                                     const FleetForecastStoredSettings &stored, QObject *parent)
    : QObject(parent), m_fields(std::move(userTextFields))
{
    // The first available text field is the default for both name and e-mail. It has to be set
    // before the stored values are applied, because those replace it. With no text fields and
    // nothing stored, both stay empty.
    if (!m_fields.empty())
        driverNameField = driverEmailField = m_fields.front();
    usage = weeksText(stored.usageWeeks);
    period = weeksText(stored.periodWeeks);
    if (stored.driverNameField)
        driverNameField = QString::fromStdString(*stored.driverNameField);
    if (stored.driverEmailField)
        driverEmailField = QString::fromStdString(*stored.driverEmailField);
    // With nothing stored, the organisation's address is used.
    useOrgEmail = stored.useOrgEmail.value_or(true);
}

std::vector<QString> FleetForecastOptionsState::userTextFieldsOf(const std::vector<std::string> &assetPaths)
{
    std::vector<QString> out;
    for (const std::string &path : assetPaths) {
        const QString field = QString::fromStdString(path);
        // The linear search keeps the first of each duplicate and the original order: UserText2,
        // Name, UserText1, UserText2 gives UserText2, UserText1. The prefix test is
        // case-sensitive.
        if (path.starts_with("UserText") && std::ranges::find(out, field) == out.end())
            out.push_back(field);
    }
    return out;
}

std::vector<QString> FleetForecastOptionsState::currentUserTextFields()
{
    std::vector<std::string> paths;
    const std::shared_ptr<const meta::MetadataRegistry> &registry = meta::MetadataRegistry::application();
    // Without a registry, or without asset metadata in it, the list of paths stays empty and so
    // does the result.
    if (const meta::MiravoltObjectMeta *asset = registry ? registry->objects().find(miravolt_api::ObjectType_Asset) : nullptr)
        for (const auto &attribute : asset->attributes())
            paths.push_back(attribute->metadata().path);
    return userTextFieldsOf(paths);
}

QString FleetForecastOptionsState::weeksText(std::optional<double> weeks)
{
    // Infinity and NaN count as no value, since converting them to an integer is undefined.
    if (!weeks || !std::isfinite(*weeks))
        return {};
    // Truncation goes towards zero, so 12.9 becomes "12".
    return QString::number(static_cast<long long>(std::trunc(*weeks)));
}

bool FleetForecastOptionsState::acceptsWeeks(const QString &text)
{
    // Blank text is valid: it stands for a setting without a value, the same text weeksText gives
    // for none.
    if (text.trimmed().isEmpty())
        return true;
    bool number = false;
    const double weeks = text.trimmed().toDouble(&number);
    return number && std::isfinite(weeks) && weeks >= 0;
}

void FleetForecastOptionsState::setUseOrgEmail(bool on)
{
    // The value is stored before the signal, because the dialog's handler rebuilds its boxes from
    // it.
    useOrgEmail = on;
    Q_EMIT changed();
}

FleetForecastSettings FleetForecastOptionsState::settings() const
{
    // With the organisation's address in use, the e-mail field is saved as empty text, but
    // driverEmailField itself is left alone. Unticking the box therefore brings the earlier choice
    // back.
    return {{QStringLiteral("FleetForecastUsage"), usage},
            {QStringLiteral("FleetForecastPeriod"), period},
            {QStringLiteral("FleetForecastDriverNameField"), driverNameField},
            {QStringLiteral("FleetForecastDriverEmailField"), useOrgEmail ? QString() : driverEmailField},
            {QStringLiteral("FleetForecastUseOrgEmail"), useOrgEmail ? QStringLiteral("true") : QStringLiteral("false")}};
}

namespace {

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QLabel *note(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: grey;"));
    return label;
}

} // namespace

FleetForecastOptionsDialog::FleetForecastOptionsDialog(miravolt_api::ObjectKey key, Callback onClosed,
                                                       FleetForecastOptionsState *state, QWidget *parent)
    : QWidget(parent), m_key(std::move(key)), m_onClosed(std::move(onClosed)), m_state(state)
{
    // The dialog becomes the owner of the state, so the state lives as long as the inputs that
    // write to it.
    m_state->setParent(this);
    setObjectName(QStringLiteral("fleetForecastOptionsDialog"));
    widgets::markRole(this, widgets::ThemeRole::Dialog);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(10);
    auto *title = boldLabel(QStringLiteral("Fleet Forecast Options"), this);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    // The pointer to member lets one lambda serve both inputs: each writes what is typed into its
    // own field of the state, then has canSave() check both texts.
    const auto weeksInput = [this](const QString &text, QString FleetForecastOptionsState::*into) {
        auto *input = new QLineEdit(text, this);
        input->setFixedWidth(300);
        connect(input, &QLineEdit::textChanged, this, [this, into](const QString &typed) {
            m_state->*into = typed;
            if (m_save)
                m_save->setEnabled(m_state->canSave());
        });
        return input;
    };
    m_usage = weeksInput(m_state->usage, &FleetForecastOptionsState::usage);
    m_usage->setObjectName(QStringLiteral("usageWeeks"));
    m_period = weeksInput(m_state->period, &FleetForecastOptionsState::period);
    m_period->setObjectName(QStringLiteral("forecastWeeks"));
    grid->addWidget(boldLabel(QStringLiteral("Number of weeks used to calculate usage:"), this), 0, 0);
    grid->addWidget(m_usage, 0, 1, Qt::AlignLeft);
    grid->addWidget(note(QStringLiteral("Usage Date is calculated as a date N weeks in the past from Today"), this), 1, 0, 1, 2);
    grid->addWidget(boldLabel(QStringLiteral("Number of weeks for forecast:"), this), 2, 0);
    grid->addWidget(m_period, 2, 1, Qt::AlignLeft);
    grid->addWidget(
        note(QStringLiteral("The default Forecast Date is calculated as a date N weeks into the future from Today"), this), 3,
        0, 1, 2);
    // Column 1 of rows 4 and 5 is left free here; rebuildBoxes fills it.
    grid->addWidget(boldLabel(QStringLiteral("Configure driver's name field"), this), 4, 0);
    grid->addWidget(boldLabel(QStringLiteral("Configure driver's email address field"), this), 5, 0);
    // The grid must stay the second item of the column, after the title, because rebuildBoxes
    // fetches it by index 1.
    column->addLayout(grid);

    m_useOrg = new QCheckBox(QStringLiteral("Use organization's email"), this);
    // Set before the signal is connected, so the initial value does not trigger a rebuild.
    m_useOrg->setChecked(m_state->useOrgEmail);
    connect(m_useOrg, &QCheckBox::toggled, this, [this](bool on) { m_state->setUseOrgEmail(on); });
    auto *tick = new QHBoxLayout;
    tick->addStretch();
    tick->addWidget(m_useOrg);
    column->addLayout(tick);
    column->addStretch();

    // The button callbacks hold a guarded pointer and do nothing once the dialog is destroyed.
    auto holder = QPointer<FleetForecastOptionsDialog>(this);
    widgets::ButtonsBar *bar = widgets::BuildButtonsBar(
        {{QStringLiteral("Cancel"), widgets::ButtonType::secondary,
          [holder] {
              if (holder)
                  holder->cancel();
          }},
         {QStringLiteral("Save"), widgets::ButtonType::primary, [holder] {
              if (holder)
                  holder->save();
          }}});
    bar->setParent(this);
    column->addWidget(bar);
    // The Save button is recognised by its text property, so this caption must match the one
    // passed to the bar above.
    for (QWidget *button : bar->findChildren<QWidget *>())
        if (button->property("text").toString() == QStringLiteral("Save"))
            m_save = button;
    connect(m_state, &FleetForecastOptionsState::changed, this, [this] { rebuildBoxes(); });
    rebuildBoxes();
}

void FleetForecastOptionsDialog::rebuildBoxes()
{
    // The casts are unchecked and rely on the constructor's layout: a QVBoxLayout whose item 1 is
    // the grid.
    auto *grid = static_cast<QGridLayout *>(static_cast<QVBoxLayout *>(layout())->itemAt(1)->layout());
    using Box = form::ComboBox<QString>;
    const auto make = [this](QString FleetForecastOptionsState::*field, bool disabled, const QString &hint) {
        const QString chosen = m_state->*field;
        std::optional<QString> value;
        // A disabled box gets no value, so it shows its hint even though the state still remembers
        // a chosen field.
        if (!disabled && !chosen.isEmpty())
            value = chosen;
        auto *box = new Box(
            m_state->userTextFields(),
            [this, field](std::optional<QString> picked) {
                m_state->*field = picked.value_or(QString());
                // Picking a field replaces both boxes, including the one whose callback is
                // running.
                rebuildBoxes();
            },
            value, form::ComboBoxOptions{.allowFilter = false, .hint = hint}, {}, this);
        box->setEnabled(!disabled);
        box->setFixedWidth(300);
        return box;
    };
    for (QWidget *old : {m_nameBox, m_emailBox})
        if (old) {
            grid->removeWidget(old);
            old->hide();
            // A box may be replaced from inside its own callback, so it is hidden now and deleted
            // when control is back in the event loop. On the first call both pointers are null and
            // nothing is removed.
            old->deleteLater();
        }
    m_nameBox = make(&FleetForecastOptionsState::driverNameField, false, QStringLiteral("Tap to select"));
    m_nameBox->setObjectName(QStringLiteral("driverNameField"));
    m_emailBox = make(&FleetForecastOptionsState::driverEmailField, m_state->useOrgEmail,
                      m_state->useOrgEmail ? QStringLiteral("Organization's Email Address") : QStringLiteral("Tap to select"));
    m_emailBox->setObjectName(QStringLiteral("driverEmailField"));
    grid->addWidget(m_nameBox, 4, 1, Qt::AlignLeft);
    grid->addWidget(m_emailBox, 5, 1, Qt::AlignLeft);
    // Qt does not show a child added to an already visible parent by itself, so rebuilt boxes need
    // an explicit show().
    m_nameBox->show();
    m_emailBox->show();
}

void FleetForecastOptionsDialog::save()
{
    // canSave() is checked again because this method is public and can be called without the
    // button.
    if (m_closed || !m_state->canSave())
        return;
    m_closed = true;
    // The callback and the settings are copied first, since closing may destroy the dialog. No
    // member is touched after the signal.
    const Callback onClosed = m_onClosed;
    const FleetForecastSettings settings = m_state->settings();
    Q_EMIT closeRequested();
    if (onClosed)
        onClosed(settings);
}

void FleetForecastOptionsDialog::cancel()
{
    if (m_closed)
        return;
    // Set before the signal, so a save() or cancel() reached while closing returns at once.
    m_closed = true;
    const Callback onClosed = m_onClosed;
    Q_EMIT closeRequested();
    if (onClosed)
        onClosed(std::nullopt);
}

} // namespace actions

#include "moc_fleet_forecast_system_setting_dialog.cpp"
