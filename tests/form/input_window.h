#pragma once

// A shown window for the input widgets of a GUI test, with another input to take the focus.

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace testing_support {

class InputWindow {
public:
    InputWindow()
    {
        elsewhere->setObjectName(QStringLiteral("elsewhere"));
        layout->addWidget(elsewhere);
    }

    // Adds `widget` below the others and shows the window `width` wide.
    void show(QWidget *widget, int width = 520)
    {
        layout->addWidget(widget);
        window.resize(width, window.sizeHint().height());
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
    }
    static void focus(QWidget *widget)
    {
        widget->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
    }

    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);
    QLineEdit *elsewhere = new QLineEdit(&window);
};

} // namespace testing_support
