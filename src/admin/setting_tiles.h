#pragma once

// The rows of the device settings page: a switch row for a boolean setting and the font size
// row with its number stepper. Each can stand alone in any list; the owner hands a row the
// setting again after every change of the settings store.

#include "meta/settings/setting.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace form {
class NumberInputField;
}

namespace admin {

class SettingTileLook;

// A painted on/off switch; `scale` draws it smaller (0.7 on rows without the material 2 look).
class SettingSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingSwitch(QWidget *parent = nullptr);
    void setScale(double scale);
    double scale() const { return m_scale; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_scale = 1;
};

// The title and, when there is one, the description below it.
class SettingTileBase : public QWidget {
    Q_OBJECT
public:
    SettingTileBase(meta::ISettingPtr setting, QWidget *parent);

    const meta::ISettingPtr &setting() const { return m_setting; }
    // The setting as the store lists it now; the row shows it.
    void setSetting(meta::ISettingPtr setting);
    QLabel *titleLabel() const { return m_title; }
    // Null without a description.
    QLabel *descriptionLabel() const { return m_description; }
    bool material2() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    virtual void refresh() = 0;
    QHBoxLayout *rowLayout() const { return m_row; }

private:
    meta::ISettingPtr m_setting;
    QHBoxLayout *m_row;
    QLabel *m_title;
    QLabel *m_description = nullptr;

protected:
    SettingTileLook *m_look;
};

class BooleanSettingTile final : public SettingTileBase {
    Q_OBJECT
public:
    explicit BooleanSettingTile(meta::ISettingPtr setting, QWidget *parent = nullptr);

    SettingSwitch *switchButton() const { return m_switch; }
    // How often the row was drawn anew for a change of its look (tests).
    int lookRebuilds() const { return m_lookRebuilds; }

protected:
    void refresh() override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    SettingSwitch *m_switch;
    int m_lookRebuilds = 0;
};

class NumericSettingTile final : public SettingTileBase {
    Q_OBJECT
public:
    NumericSettingTile(meta::ISettingPtr setting, double min, double max, QWidget *parent = nullptr);

    form::NumberInputField *input() const { return m_input; }
    double min() const { return m_min; }
    double max() const { return m_max; }

protected:
    void refresh() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildInput();
    void store(double value);

    double m_min;
    double m_max;
    QWidget *m_box;
    QPointer<form::NumberInputField> m_input;
    // The whole number the stepper shows, and whether it is read-only.
    int m_shown = 0;
    bool m_shownReadOnly = false;
};

} // namespace admin
