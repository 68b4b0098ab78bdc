#pragma once

// The choice of a condition's field among the view fields of a list context: a field box
// that opens the field browser ("Select a Field"), or with `isLiveSearch` a drop-down over
// the fields. The chosen field goes to the change callback; so does the field of a selected
// path once the fields have loaded (a restored condition gets its field that way).

#include "query/field_criterion_holder.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;

namespace query {

class ViewFieldSelector final : public QWidget {
    Q_OBJECT

public:
    using Callback = std::function<void(const miravolt_api::ViewField &)>;

    struct Options {
        QString hint;
        bool isLiveSearch = false;
        // The list filter bars draw the box framed, with a larger text and a tooltip.
        bool decorated = false;
    };

    ViewFieldSelector(FieldCriterionHolder *holder, Callback onChanged, std::optional<std::string> selectedPath,
                      std::string context, Options options, QWidget *parent = nullptr);

    // The sorted fields loaded through the cached value; empty while loading or after a failure.
    const std::vector<miravolt_api::ViewField> &fields() const { return m_fields; }
    // The path of the condition's field changed: the box shows that field.
    void setSelectedPath(std::optional<std::string> selectedPath);
    // Opens the field browser over freshly loaded fields and reports the chosen one.
    QCoro::Task<void> openBrowser();

Q_SIGNALS:
    // The fields have loaded (or failed to) and the selector shows them.
    void loaded();

private:
    QCoro::Task<void> load();
    void onLoaded(const miravolt_api::ViewContext &context);
    void refresh();

    QPointer<FieldCriterionHolder> m_holder;
    Callback m_onChanged;
    std::optional<std::string> m_selectedPath;
    std::string m_context;
    Options m_options;
    std::vector<miravolt_api::ViewField> m_fields;
    QPushButton *m_box = nullptr;
    QComboBox *m_dropDown = nullptr;
};

} // namespace query
