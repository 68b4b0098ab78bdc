#pragma once

#include <QMainWindow>

namespace app {

// The client's one top-level window; the root view lives inside it.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
};

} // namespace app
