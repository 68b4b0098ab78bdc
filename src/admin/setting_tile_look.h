#pragma once

// The look a settings row follows: the material 2 flag, read at the start and again at every
// change of the settings store; it tells its row only when the flag differs.

#include <QObject>

namespace admin {

class SettingTileLook final : public QObject {
    Q_OBJECT
public:
    explicit SettingTileLook(QObject *parent = nullptr);

    bool material2() const { return m_material2; }

Q_SIGNALS:
    void changed();

private:
    bool m_material2;
};

} // namespace admin
