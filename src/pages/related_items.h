#pragma once

// The "Related Items" tab: the sections of related actions, defects and requests an asset,
// action, defect or asset inspection shows, the form configuration that hides some of them,
// and the view with a column of vertical section tabs beside the chosen section's list.

#include "query/context_query.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QHBoxLayout;

namespace google::protobuf {
class Message;
}

namespace pages {

struct RelatedSection {
    std::string title;
    query::ContextQuery query;
    miravolt_api::ObjectType objectType = miravolt_api::ObjectType_None;
};

// Same title, object type, context and parameter keys.
bool sameSections(const std::vector<RelatedSection> &a, const std::vector<RelatedSection> &b);

// What the sections and their filter read of the open object.
struct RelatedItemsInputs {
    miravolt_api::ObjectType type = miravolt_api::ObjectType_None;
    miravolt_api::ObjectKey objectKey;
    bool isNewObject = false;
    // The record controller has loaded the key.
    bool controllerLoaded = false;
    // The record holds the object's data as received.
    bool recordLoaded = false;
    std::optional<std::int64_t> actionType;
    // The id of the form's "PreviousAction" key; none without the field.
    std::optional<std::int32_t> previousActionId;
    // The record's "FormConfiguration"; null when empty.
    std::shared_ptr<const google::protobuf::Message> formConfiguration;
    std::function<bool(std::string_view version)> apiAtLeast;
};

inline constexpr std::int64_t masterActionType = 11;

// The sections of the open object, in display order.
std::vector<RelatedSection> relatedItemSections(const RelatedItemsInputs &inputs);

// Whether the record's form configuration leaves the section shown.
bool isSectionConfigured(const RelatedItemsInputs &inputs, const RelatedSection &section);

// The background of a selected section tab: the form colour of the listed type.
QColor sectionColour(miravolt_api::ObjectType type);

// One vertical section tab: the title turned a quarter turn clockwise.
class RelatedSectionTab final : public QWidget {
    Q_OBJECT
public:
    static constexpr int tabWidth = 40;

    RelatedSectionTab(QString title, miravolt_api::ObjectType type, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    const QString &title() const { return m_title; }
    QColor background() const;
    QColor textColour() const;
    int fontWeight() const;
    bool hasRightBorder() const { return !m_selected; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_title;
    miravolt_api::ObjectType m_type;
    bool m_selected = false;
};

class RelatedItemsView final : public QWidget {
    Q_OBJECT
public:
    explicit RelatedItemsView(std::vector<RelatedSection> sections, QWidget *parent = nullptr);

    const std::vector<RelatedSection> &sections() const { return m_sections; }
    // Always a valid section while there is one.
    int selectedIndex() const { return m_selectedIndex; }
    void select(int index);
    std::vector<RelatedSectionTab *> sectionTabs() const { return m_sectionTabs; }
    // The chosen section's list.
    QWidget *list() const { return m_list; }

private:
    void showList();

    std::vector<RelatedSection> m_sections;
    int m_selectedIndex = 0;
    std::vector<RelatedSectionTab *> m_sectionTabs;
    QPointer<QWidget> m_list;
    QHBoxLayout *m_row = nullptr;
};

// The index a view whose section list changed to `count` sections keeps: clamped into range.
int clampSectionIndex(int index, std::size_t count);

} // namespace pages
