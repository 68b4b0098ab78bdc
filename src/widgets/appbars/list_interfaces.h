#pragma once

// What the list app bar and the filter text input need of a list: its filter controller, its
// loaded record set and its multiple-selection controller. The list core implements them.

#include <QObject>
#include <QString>

namespace widgets {

class FilteredListControllerBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The filter text in force; empty for none.
    virtual QString filterToken() const = 0;
    // Sets the filter text (empty removes the filter); the list then filters.
    virtual void setFilterToken(const QString &token) = 0;
    // Forgets the cached set of matching rows.
    virtual void clearCachedMatches() = 0;
    // Whether the list has a model behind it.
    virtual bool hasModel() const = 0;

Q_SIGNALS:
    void changed();
};

class RecordSetBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool loaded() const = 0;

Q_SIGNALS:
    void changed();
};

class MultipleSelectionBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Records open in a new tab instead of beside the list.
    virtual bool openInNewTab() const = 0;
    virtual void toggleOpenInNewMode() = 0;

Q_SIGNALS:
    void changed();
};

} // namespace widgets
