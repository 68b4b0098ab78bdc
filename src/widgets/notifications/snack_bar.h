#pragma once

// The running client's snack bar: one bar along the bottom of the window the message was
// shown for, holding one message at a time for four seconds; a new message replaces the one
// shown. `installSnackBar` makes it what widgets::showSnackBar presents with.

class QLabel;
class QWidget;

namespace widgets {

struct SnackBarMessage;

// Shows `message` at the bottom of `context`'s window, in the message's text colour (white
// unless it names one).
void presentSnackBar(QWidget *context, const SnackBarMessage &message);
// The snack bar shown now over `window`; null when none is shown.
QLabel *shownSnackBar(const QWidget *window);

void installSnackBar();

} // namespace widgets
