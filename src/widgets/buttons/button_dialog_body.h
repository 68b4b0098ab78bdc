#pragma once

// The large choice rows of a choice dialog: an icon and a label each; a tap anywhere on a
// row hands its label to the callback.

#include <QScrollArea>

#include <functional>
#include <vector>

namespace widgets {

struct ButtonDialogAction {
    // Owned by the row once given.
    QWidget *icon = nullptr;
    QString label;
};

class ButtonDialogBody final : public QScrollArea {
    Q_OBJECT
public:
    ButtonDialogBody(std::vector<ButtonDialogAction> actions, std::function<void(const QString &)> onChosen,
                     QWidget *parent = nullptr);

    // The rows, in order (object name "buttonDialogRow").
    QList<QWidget *> rows() const;
};

} // namespace widgets
