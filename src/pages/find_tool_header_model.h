#pragma once

// The state and rules of the header's find box, free of widgets: the chosen type and its
// condition, the field label, the loading flag, what the search button shows, and the search
// itself. The box widget only shows it and forwards the user's input.

#include "meta/runtime/clock.h"
#include "query/field_criterion_holder.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QWidget;

namespace form {
class TextEditingController;
}

namespace pages {

class FindToolHeaderModel final : public QObject {
    Q_OBJECT

public:
    static constexpr const char *initialLabel = "Action | Action Id";

    // Starts with an empty condition of the first offered type, then sets the default field;
    // follows the tool bar's shared default field.
    explicit FindToolHeaderModel(QObject *parent = nullptr);
    ~FindToolHeaderModel() override;

    query::FieldCriterionHolder *holder() const { return m_holder; }
    // The value box's text, cleared 2 s after a search.
    form::TextEditingController *text() const { return m_text; }
    const std::vector<miravolt_api::ObjectType> &types() const { return m_types; }
    miravolt_api::ObjectType selectedType() const;
    const QString &label() const { return m_label; }
    bool loading() const { return m_loading; }
    // A field of a known value type is chosen.
    bool hasUsableField() const;
    // No usable field and nothing loading: the button offers to load the default field again.
    bool showsRefresh() const;

    // Restores the last find field, else loads the type's default one.
    QCoro::Task<void> setDefaultField();
    // The default identifier field of the current type.
    QCoro::Task<void> loadDefaultViewField();
    // An empty condition of `type`, then its default field.
    void chooseType(miravolt_api::ObjectType type);
    // The tool bar's shared field became `field`.
    void takeSharedField(const miravolt_api::ViewField &field);
    // Stores the query of the condition and opens its list from `pageContext` while it is
    // shown, else from `ownContext`; the text goes 2 s later.
    QCoro::Task<void> search(QWidget *ownContext, QPointer<QWidget> pageContext);
    // The button's tap: a search, or the default field again.
    void pressButton(QWidget *ownContext, QPointer<QWidget> pageContext);

Q_SIGNALS:
    void changed();

private:
    void setLoading(bool loading);
    void setLabel(QString label);
    void takeField(const miravolt_api::ViewField &field);
    QCoro::Task<void> restoreLastFindField();

    query::FieldCriterionHolder *m_holder;
    form::TextEditingController *m_text;
    std::vector<miravolt_api::ObjectType> m_types;
    QString m_label = QString::fromLatin1(initialLabel);
    bool m_loading = true;
    meta::Timer m_clearText;
};

} // namespace pages
