#pragma once

// The place of one tab's page in a tab view that builds the page when the tab is first shown:
// a tab the user never opens costs nothing to open, check in or close. The page is built out
// of the tab view (as a new tab view's pages are, finding no provider of the view's owner
// while it is being built), then moved in, and takes the place in the window's Tab order
// where this holder stands.

#include <QPointer>
#include <QWidget>

#include <functional>

namespace pages {

class DeferredTabPage final : public QWidget {
public:
    using Builder = std::function<QWidget *(QWidget *parent)>;
    DeferredTabPage(Builder build, QWidget *parent);

    // The built page; null until the tab has shown.
    QWidget *content() const { return m_content; }
    // Builds the page now unless it was built.
    QWidget *build();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Builder m_build;
    QPointer<QWidget> m_content;
};

// Moves the Tab order of `content` (a subtree that joined the window's order at its end, as a
// widget put in later does) to where `anchor` stands.
void placeInTabOrder(QWidget *anchor, QWidget *content);

} // namespace pages
