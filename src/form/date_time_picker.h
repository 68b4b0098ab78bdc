#pragma once

#include <QAbstractButton>
#include <QCoroTask>
#include <QDate>
#include <QLocale>
#include <QTime>

#include <optional>

namespace form {

// The date and time pickers the date inputs open. The page may provide its own (tests do);
// without one, the dialogs of `dialogDateTimePickers`.
class DateTimePickerService {
public:
    struct DateRequest {
        QDate initial;
        QDate minimum;
        QDate maximum;
        QLocale locale;
    };

    virtual ~DateTimePickerService() = default;
    // The confirmed day; none when cancelled.
    virtual QCoro::Task<std::optional<QDate>> pickDate(QWidget *from, DateRequest request) = 0;
    virtual QCoro::Task<std::optional<QTime>> pickTime(QWidget *from, QTime initial) = 0;
};

// The service provided above `from`, else the dialog pickers.
DateTimePickerService &dateTimePickers(const QObject *from);
// A calendar and a "HH:mm" time editor, each in a window-modal dialog of `from`'s window.
DateTimePickerService &dialogDateTimePickers();

// Marks a find-condition input: a date picker inside one is drawn as a plain box.
struct CriterionInputMarker {};

// The box of a date or time input: the text on one line, cut with an ellipsis, and the
// icon at the right end, in a 39-high box with the standard border (plain inside a find
// condition), greyed when read-only and raised while hovered.
class DateTimePicker final : public QAbstractButton {
    Q_OBJECT
public:
    DateTimePicker(const QString &text, const QString &icon, bool readOnly, QWidget *parent = nullptr);

    bool readOnly() const { return m_readOnly; }
    bool hovered() const { return m_hovered; }
    bool plain() const;
    QColor textColour() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    // A tap on an editable picker.
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);

    QString m_icon;
    bool m_readOnly;
    bool m_hovered = false;
};

} // namespace form
