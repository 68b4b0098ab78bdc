#pragma once

// What the link template page and form share: their app-bar title, the grey veil that
// takes every tap while a call runs, and the error dialog of a failed call.

#include "meta/results/failure.h"

#include <QColor>
#include <QWidget>

class QLabel;

namespace admin {

// The veil's grey (0xFF9E9E9E) at 20 % opacity.
QColor linkTemplateVeilColor();

// A layer over its parent, as large as it, that takes every press, release, move and wheel
// while it is shown.
class LinkTemplateVeil final : public QWidget {
    Q_OBJECT
public:
    explicit LinkTemplateVeil(QWidget *parent);

    // Shows (raised over its siblings) or hides the veil.
    void setUp(bool up);
    // How many presses it took.
    int pressesTaken() const { return m_presses; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_presses = 0;
};

// The app-bar title in the app-bar text colour.
QLabel *linkTemplateAppBarTitle(const QString &text, QWidget *parent = nullptr);

// "An error has occurred" with the failure's text and "Ok", not dismissed by a tap outside,
// on the navigator of `context`.
void showLinkTemplateError(QWidget *context, meta::FailurePtr failure);

} // namespace admin
