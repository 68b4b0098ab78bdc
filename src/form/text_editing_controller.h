#pragma once

#include <QObject>
#include <QString>

namespace form {

// A text with its selection, as an edit leaves it. `base` is where the selection started,
// `extent` where it ends (the caret); both equal for a collapsed caret.
struct EditedText {
    QString text;
    int base = 0;
    int extent = 0;

    static EditedText withCaret(QString text, int caret) { return EditedText{std::move(text), caret, caret}; }
    static EditedText caretAtEnd(QString text)
    {
        const int end = int(text.size());
        return EditedText{std::move(text), end, end};
    }
    friend bool operator==(const EditedText &, const EditedText &) = default;
};

// The text and selection one editor shows, owned by whoever owns the editor's contents (an
// input model, a cell) and shown by the editor widget. Tells `changed` on every change of
// the text or of the selection alone.
class TextEditingController final : public QObject {
    Q_OBJECT
public:
    explicit TextEditingController(QString text = {}, QObject *parent = nullptr);

    const QString &text() const { return m_value.text; }
    const EditedText &value() const { return m_value; }
    int caret() const { return m_value.extent; }

    // Replaces the whole text; the caret goes to its end.
    void setText(const QString &text);
    // Replaces text and selection together, with one report.
    void setValue(const EditedText &value);
    void clear() { setText(QString()); }

Q_SIGNALS:
    void changed();

private:
    EditedText m_value;
};

} // namespace form
