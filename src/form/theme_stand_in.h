#pragma once

// STAND-IN, to be replaced by the shared theme, labels and snack-bar messenger of the
// widgets library once they land: the light-brightness colours the inputs of this library
// use, the label row of a form field, and the snack bars a long press shows.

#include <QRgb>

#include <chrono>
#include <vector>
#include <QString>

class QLabel;
class QWidget;

namespace form::theme {

inline constexpr QRgb highlightedListItemColor = 0xFFE3F2FD; // blue shade 50
inline constexpr QRgb readOnlyBackgroundColor = qRgba(255, 255, 255, 210);
inline constexpr QRgb readOnlyFormFieldTextColor = qRgba(0, 0, 0, 222); // black at 87 %
inline constexpr QRgb focusedTextColor = 0xFF000000;
inline constexpr QRgb blurredTextColor = qRgba(0, 0, 0, 115); // black at 45 %
inline constexpr QRgb dropDownArrowColor = qRgba(0, 0, 0, 222);
inline constexpr QRgb inputBorderLineColor = qRgba(0, 0, 0, 31); // black at 12 %
inline constexpr QRgb inputBackgroundColor = 0xFFFFFFFF;
inline constexpr QRgb errorTextColor = 0xFFF44336; // red
inline constexpr QRgb hintTextColor = 0xFF9E9E9E;  // grey
inline constexpr QRgb snackBarTextColor = 0xFFFFFFFF;
inline constexpr QRgb hoveredTextColor = 0xFF7D5260; // the scheme's tertiary colour
inline constexpr QRgb primaryColor = 0xFF215389;
inline constexpr QRgb grey100 = 0xFFF5F5F5;
inline constexpr QRgb grey200 = 0xFFEEEEEE;
inline constexpr QRgb grey300 = 0xFFE0E0E0;
inline constexpr QRgb grey500 = 0xFF9E9E9E;
inline constexpr QRgb grey700 = 0xFF616161;

// The label row of a form field: the text in bold, " *" appended when required.
QWidget *formFieldItemLabel(const QString &text, bool required = false, QWidget *parent = nullptr);

// The icon of a catalogue name, 18 pixels, in `colour` ("attach_money_sharp" is a dollar sign).
QLabel *iconLabel(const QString &name, QRgb colour, QWidget *parent = nullptr);

} // namespace form::theme

namespace form {

// The page's snack bars, found with meta::find from the widget that shows one.
class SnackBarMessenger {
public:
    virtual ~SnackBarMessenger() = default;
    // Hides the snack bar shown now, as dismissed.
    virtual void hideCurrentSnackBar() = 0;
    virtual void showSnackBar(const QString &text, std::chrono::milliseconds duration) = 0;
    void showSnackBar(const QString &text) { showSnackBar(text, std::chrono::seconds(4)); }
};

// The common message dialog: a title, a type that sets icon and colour, the error's status
// and message, and one button per action (each closes the dialog).
struct CommonDialog {
    enum class Type { Information, Warning, Error };
    QString title;
    Type type = Type::Warning;
    QString status;
    QString message;
    std::vector<QString> actions;
};

// Shows the common dialogs of a page, found with meta::find.
class CommonDialogPresenter {
public:
    virtual ~CommonDialogPresenter() = default;
    virtual void displayCommonDialog(const CommonDialog &dialog) = 0;
};

// Through the presenter above `from`; without one, a message box of the window.
void displayCommonDialog(QWidget *from, const CommonDialog &dialog);

} // namespace form
