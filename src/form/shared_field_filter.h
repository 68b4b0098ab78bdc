#pragma once

// A field filter that several record forms share and follow: each filter entry is a map of
// texts, and a form uses only their "caption" values (see RecordFormRules). Whoever owns it
// replaces its entries in place; every form built over it applies the new entries.

#include <QList>
#include <QObject>
#include <QVariantMap>

namespace form {

class SharedFieldFilter final : public QObject {
    Q_OBJECT
public:
    explicit SharedFieldFilter(QObject *parent = nullptr)
        : QObject(parent)
    { }

    const QList<QVariantMap> &entries() const { return m_entries; }
    // Replaces every entry; tells the forms even when the entries are the same.
    void replace(QList<QVariantMap> entries);
    void clear() { replace({}); }

Q_SIGNALS:
    void changed();

private:
    QList<QVariantMap> m_entries;
};

} // namespace form
