#pragma once

#include <QRectF>
#include <QRgb>
#include <QWidget>

class QPainter;

namespace form {

// The standard frame of an input: a grey 300 border on all four sides, radius 4, filled
// with grey 200 when `readOnly`.
void paintRecordButtonDecoration(QPainter &painter, const QRectF &rect, bool readOnly);

// A painted triangle pointing down: the drop-down arrow of inputs that open a list.
class DropDownArrow final : public QWidget {
    Q_OBJECT
public:
    explicit DropDownArrow(int size, QRgb colour, QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(m_size, m_size); }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_size;
    QRgb m_colour;
};

} // namespace form
