#pragma once

// The views that name an object: the page title, the tab label with its lock mark, the link
// title of recent items and the link button of a record's action bar. Their rules are in
// title_rules.h.

#include "pages/title_rules.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <string>

class QHBoxLayout;
class QMenu;

namespace meta {
class RecordController;
}

namespace pages {

// The title of an object page: follows the controller until destroyed. `inDialog` shows it in
// white. text() is the whole title; a page too narrow for it shows it cut with an ellipsis.
class ObjectTitle final : public QLabel {
    Q_OBJECT
public:
    ObjectTitle(meta::RecordController &controller, bool inDialog, QWidget *parent = nullptr);
    ~ObjectTitle() override;

    void recompute();
    // The condition-history title of load `request`; an overtaken load is dropped.
    void showDescribed(int request, const std::string &title);

    // A long title never widens the page (nor the window): it cuts itself with an ellipsis.
    QSize minimumSizeHint() const override;

protected:
    // A failed record's title posts its failure as a record error.
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    meta::RecordController &m_controller;
    int m_subscription = 0;
    int m_request = 0;
};

// A tab label: the text after the record's lock mark (nothing, the busy tick and a blinking
// lock, a red check, or a blinking lock); a long press on a locked record shows its statuses.
class FormTitle final : public QWidget {
    Q_OBJECT
public:
    FormTitle(QString title, meta::RecordController &controller, QWidget *parent = nullptr);
    ~FormTitle() override;

    LockMark mark() const { return m_mark; }
    QString text() const { return m_text->text(); }
    // The mark's size in pixels (the check is 1.3 times the lock).
    int markSize() const;
    // The statuses a long press shows; none when not locked.
    std::optional<QString> longPressText() const;

private:
    void refresh();

    meta::RecordController &m_controller;
    int m_subscription = 0;
    QLabel *m_text;
    QHBoxLayout *m_layout;
    QWidget *m_markWidget = nullptr;
    LockMark m_mark = LockMark::None;
    std::vector<std::string> m_statuses;
};

// The type icon, the type name and the id; a long press copies the object's link.
class ObjectLinkTitle final : public QWidget {
    Q_OBJECT
public:
    explicit ObjectLinkTitle(miravolt_api::ObjectKey key, std::optional<std::string> parameters = std::nullopt,
                             QWidget *parent = nullptr);
    QString label() const { return m_label->text(); }

private:
    miravolt_api::ObjectKey m_key;
    QLabel *m_label;
};

// The link button of a record's action bar: a menu of "ID <id>" and "Object Link", or the id
// text beside a link icon (linkButtonModel).
class ObjectLinkActionBarButton final : public QWidget {
    Q_OBJECT
public:
    ObjectLinkActionBarButton(miravolt_api::ObjectKey key, QWidget *parent = nullptr);

    const LinkButtonModel &model() const { return m_model; }
    // The menu form's menu; null in the inline form.
    QMenu *menu() const { return m_menu; }
    // The inline form's id text; null in the menu form.
    QLabel *idLabel() const { return m_idLabel; }
    void copyId();
    void copyLink();

private:
    miravolt_api::ObjectKey m_key;
    LinkButtonModel m_model;
    QMenu *m_menu = nullptr;
    QLabel *m_idLabel = nullptr;
};

} // namespace pages
