#pragma once

// A one-line label that cuts its text with an ellipsis to the width it gets; the whole text is
// its tooltip.

#include <QLabel>
#include <QString>

namespace widgets {

class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(QString text, QWidget *parent = nullptr);

    QString fullText() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_text;
};

} // namespace widgets
