#pragma once

// The title of a view opened from the system options page: "Settings", a blue chevron and the
// card's title, in one row that wraps when narrow. "Settings" (blue, underlined) calls back;
// the card's title (black, bold) does nothing.

#include <QWidget>

#include <functional>

class QLabel;

namespace admin {

class BreadcrumbTitle final : public QWidget {
    Q_OBJECT
public:
    BreadcrumbTitle(const QString &title, std::function<void()> onTap, QWidget *parent = nullptr);

    QLabel *settingsCrumb() const { return m_settings; }
    QLabel *chevron() const { return m_chevron; }
    QLabel *titleCrumb() const { return m_title; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Places the three parts in rows of `width`; answers the height they take.
    int place(int width, bool apply) const;

    std::function<void()> m_onTap;
    QLabel *m_settings;
    QLabel *m_chevron;
    QLabel *m_title;
};

} // namespace admin
