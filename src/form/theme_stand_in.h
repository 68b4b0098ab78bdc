#pragma once

// The fixed shades the inputs draw with (the theme's named colours come from
// widgets::MiravoltTheme), the label row and icons from the widgets library, and the
// STAND-IN of the common message dialog, to be replaced when the dialogs land.

#include <QColor>
#include <QRgb>

#include <chrono>
#include <vector>
#include <QString>

class QLabel;
class QWidget;

namespace form::theme {

inline constexpr QRgb dropDownArrowColor = qRgba(0, 0, 0, 222);
inline constexpr QRgb inputBorderLineColor = qRgba(0, 0, 0, 31); // black at 12 %
inline constexpr QRgb inputBackgroundColor = 0xFFFFFFFF;
inline constexpr QRgb errorTextColor = 0xFFF44336; // red
inline constexpr QRgb hintTextColor = 0xFF9E9E9E;  // grey
inline constexpr QRgb snackBarTextColor = 0xFFFFFFFF;
inline constexpr QRgb grey100 = 0xFFF5F5F5;
inline constexpr QRgb grey200 = 0xFFEEEEEE;
inline constexpr QRgb grey300 = 0xFFE0E0E0;
inline constexpr QRgb grey500 = 0xFF9E9E9E;
inline constexpr QRgb grey700 = 0xFF616161;

// The label row of a form field (widgets::FormFieldItemLabel): bold, " *" when required.
QWidget *formFieldItemLabel(const QString &text, bool required = false, QWidget *parent = nullptr);

// The Material icon of `name`, 18 pixels, in `colour`; object name "icon_<name>".
QWidget *iconLabel(const QString &name, const QColor &colour, QWidget *parent = nullptr);

} // namespace form::theme

namespace form {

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
