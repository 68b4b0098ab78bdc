#pragma once

// The "About Miravolt" entry of the profile menu and its dialog: the build, the code stamp,
// the server and database, the account and the device, with "Troubleshooting" and "Ok".

#include <QCoroTask>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <functional>

namespace admin {

class AboutMiravoltSection final : public QPushButton {
    Q_OBJECT
public:
    // The dialog and the troubleshooting page open on `parentContext`.
    explicit AboutMiravoltSection(QWidget *parentContext, QWidget *parent = nullptr);

    // The device line, kept from when the entry was made.
    const QString &deviceLine() const { return m_deviceLine; }
    // Closes the open popup, then shows the dialog; replaced by the panel, whose entries all
    // go through its state.
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    void showDialog();

private:
    QPointer<QWidget> m_parentContext;
    QString m_deviceLine;
    std::function<void()> m_onTap;
};

// Shows the dialog on `context`'s navigator; completes when it closes.
QCoro::Task<void> showAboutMiravoltDialog(QWidget *context, QString deviceLine);

} // namespace admin
