#pragma once

// A word-wrapped label that remembers its heights for the last few widths it was asked about.
// The layouts ask a wrapped label for its height many times while a form is laid out (for a
// few widths in turn), and QLabel lays its text out anew for every answer. A text never takes
// more lines at a greater width, so once it fits on one line at some width, every greater width
// is answered without laying it out.

#include <QFont>
#include <QLabel>

#include <array>
#include <utility>

namespace widgets {

class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString &text, QWidget *parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void forget() const;

    // (width, height) pairs, the latest first; width -1 is a free place.
    mutable std::array<std::pair<int, int>, 12> m_heights;
    // The least width seen to fit the text on one line, and the height of one line.
    mutable int m_oneLineFrom;
    mutable QString m_text;
    mutable QFont m_font;
};

} // namespace widgets
