#pragma once

// Pieces the two records-management pages share.

class QLabel;
class QString;
class QWidget;

namespace documents::trim {

// The input under its field label.
QWidget *labelledField(const QString &caption, QWidget *input, QWidget *parent);
// The app bar's title (20 px, medium) in the bar's text colour.
QLabel *appBarTitle(const QString &text, const QWidget *themed);

} // namespace documents::trim
