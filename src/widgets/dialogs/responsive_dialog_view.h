#pragma once

// A container that is a dialog in workstation mode and a full page otherwise.

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

namespace widgets {

struct ResponsiveDialogOptions {
    // Called with true by the default primary button, with nothing by the secondary one.
    std::function<void(std::optional<bool>)> onClose;
    QString title;
    // Replaces the default button bar; owned by the view once given.
    QWidget *buttonBar = nullptr;
    QString secondaryCaption;
    QString primaryCaption;
    // The dialog layout shows the button bar too.
    bool buttonsInDialog = false;
    // Width of the dialog layout; half the window's without one.
    std::optional<int> dialogWidth;
};

class ResponsiveDialogView final : public QWidget {
    Q_OBJECT
public:
    // `body` is owned by the view.
    ResponsiveDialogView(QWidget *body, ResponsiveDialogOptions options, QWidget *parent = nullptr);

    bool wideLayout() const { return m_wide; }
    QWidget *appBar() const { return m_appBar; }
    // The button bar shown; null when none.
    QWidget *buttonBar() const { return m_buttonBarShown ? m_buttonBar : nullptr; }
    // The width of the dialog layout in a window `windowWidth` wide.
    int dialogWidthIn(int windowWidth) const { return m_options.dialogWidth.value_or(windowWidth / 2); }

private:
    void build();

    ResponsiveDialogOptions m_options;
    QWidget *m_body;
    QWidget *m_appBar = nullptr;
    QWidget *m_buttonBar = nullptr;
    bool m_buttonBarShown = false;
    bool m_wide = false;
};

// Pushes the view on the navigator nearest to `context` (the root navigator with `root`): as a
// dialog in workstation mode, as a page otherwise. Completes when it closes.
QCoro::Task<void> showResponsiveDialog(QWidget *context, ResponsiveDialogView *view, bool barrierDismissible = true,
                                       bool root = false);

} // namespace widgets
