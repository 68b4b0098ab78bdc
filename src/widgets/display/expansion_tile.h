#pragma once

// An expandable group: a header button with the title and an arrow over a container that
// shows only while the group is expanded. The content is made when first expanded.

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace widgets {

class ExpansionTile final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool initiallyExpanded = false;
        std::optional<QColor> headerColor;
        std::optional<QColor> textColor;
    };

    // `makeContent` builds the content into the given parent the first time the tile opens.
    ExpansionTile(const QString &title, std::function<QWidget *(QWidget *parent)> makeContent, Options options,
                  QWidget *parent = nullptr);
    ExpansionTile(const QString &title, std::function<QWidget *(QWidget *parent)> makeContent,
                  QWidget *parent = nullptr)
        : ExpansionTile(title, std::move(makeContent), Options{}, parent)
    {
    }

    QString title() const;
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QToolButton *header() const { return m_header; }
    // Null until the tile was first expanded.
    QWidget *content() const { return m_content; }

Q_SIGNALS:
    void expansionChanged(bool expanded);

private:
    void showArrow();

    QToolButton *m_header;
    QWidget *m_container;
    QVBoxLayout *m_containerLayout;
    QWidget *m_content = nullptr;
    std::function<QWidget *(QWidget *parent)> m_makeContent;
    bool m_expanded = false;
};

} // namespace widgets
