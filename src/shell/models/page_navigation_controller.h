#pragma once

// The open desktop tabs. Only what the root and the authenticated navigation need so far:
// the tab list and closing every tab but the home tab.

#include <QObject>
#include <QString>

#include <vector>

namespace shell {

class PageNavigationController : public QObject {
    Q_OBJECT

public:
    struct Tab {
        QString semanticLabel;
        QString title;
    };

    explicit PageNavigationController(QObject *parent = nullptr) : QObject(parent) {}

    const std::vector<Tab> &openTabs() const { return m_tabs; }
    int focusedIndex() const { return m_focused; }
    // Adds a tab at the end (the home tab is always the first).
    void addTab(Tab tab)
    {
        m_tabs.push_back(std::move(tab));
        Q_EMIT changed();
    }
    // Closes every tab but the home tab.
    void clearAllTabs()
    {
        if (m_tabs.size() <= 1)
            return;
        m_tabs.resize(1);
        m_focused = 0;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    std::vector<Tab> m_tabs;
    int m_focused = 0;
};

// The background downloads of the offline copy (nothing runs here yet).
class DownloadProvider : public QObject {
    Q_OBJECT

public:
    explicit DownloadProvider(QObject *parent = nullptr) : QObject(parent) {}
};

// The code lists loaded for the open forms, and the service that looks codes up in them.
class CodeListModel {
public:
    bool empty() const { return true; }
};

class CodeFieldService {
public:
    explicit CodeFieldService(CodeListModel model) : m_model(std::move(model)) {}
    const CodeListModel &model() const { return m_model; }

private:
    CodeListModel m_model;
};

} // namespace shell
