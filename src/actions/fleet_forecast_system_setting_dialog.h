#pragma once

// The five fleet forecast system settings edited in one dialog: the usage and forecast weeks,
// the asset fields that hold a driver's name and e-mail address, and whether the
// organisation's e-mail address is used instead.

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QLineEdit;

namespace actions {

// Setting id to text, in the order they are saved.
using FleetForecastSettings = std::vector<std::pair<QString, QString>>;

// The stored values the dialog opens with.
struct FleetForecastStoredSettings {
    std::optional<double> usageWeeks;
    std::optional<double> periodWeeks;
    std::optional<std::string> driverNameField;
    std::optional<std::string> driverEmailField;
    std::optional<bool> useOrgEmail;

    // The system settings in force.
    static FleetForecastStoredSettings current();
};

// What the dialog shows and saves, without a display.
class FleetForecastOptionsState final : public QObject {
    Q_OBJECT

public:
    FleetForecastOptionsState(std::vector<QString> userTextFields, const FleetForecastStoredSettings &stored,
                              QObject *parent = nullptr);

    // The asset attribute paths that begin with "UserText", in order, each once.
    static std::vector<QString> userTextFieldsOf(const std::vector<std::string> &assetPaths);
    // The asset attributes of the loaded metadata, filtered so.
    static std::vector<QString> currentUserTextFields();
    // Whole weeks (the fraction cut off); empty text for none.
    static QString weeksText(std::optional<double> weeks);
    // Empty, or a number of 0 or more.
    static bool acceptsWeeks(const QString &text);

    const std::vector<QString> &userTextFields() const { return m_fields; }
    QString usage;
    QString period;
    QString driverNameField;
    QString driverEmailField;
    bool useOrgEmail = true;

    void setUseOrgEmail(bool on);
    // Both week texts are accepted.
    bool canSave() const { return acceptsWeeks(usage) && acceptsWeeks(period); }
    FleetForecastSettings settings() const;

Q_SIGNALS:
    void changed();

private:
    std::vector<QString> m_fields;
};

class FleetForecastOptionsDialog final : public QWidget {
    Q_OBJECT

public:
    using Callback = std::function<void(std::optional<FleetForecastSettings>)>;

    FleetForecastOptionsDialog(miravolt_api::ObjectKey key, Callback onClosed, FleetForecastOptionsState *state,
                               QWidget *parent = nullptr);

    FleetForecastOptionsState &state() const { return *m_state; }
    QLineEdit *usageInput() const { return m_usage; }
    QLineEdit *periodInput() const { return m_period; }
    QWidget *driverNameBox() const { return m_nameBox; }
    QWidget *driverEmailBox() const { return m_emailBox; }
    QCheckBox *useOrgEmailBox() const { return m_useOrg; }
    void save();
    void cancel();

Q_SIGNALS:
    void closeRequested();

private:
    void rebuildBoxes();

    miravolt_api::ObjectKey m_key;
    Callback m_onClosed;
    FleetForecastOptionsState *m_state;
    QLineEdit *m_usage = nullptr;
    QLineEdit *m_period = nullptr;
    QWidget *m_nameBox = nullptr;
    QWidget *m_emailBox = nullptr;
    QCheckBox *m_useOrg = nullptr;
    QWidget *m_save = nullptr;
    bool m_closed = false;
};

} // namespace actions
