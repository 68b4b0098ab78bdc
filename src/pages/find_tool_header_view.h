#pragma once

// The compact find box of the main layout's header: a type drop-down, the value box of the
// type's identifier field and a search button, shown over a FindToolHeaderModel.

#include "miravolt_software/api_v4/enums.pb.h"

#include <QFrame>
#include <QPointer>

#include <string>

class QFrame;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QToolButton;

namespace query {
class CriterionInput;
}

namespace pages {

class FindToolHeaderModel;

class FindToolHeaderView final : public QFrame {
    Q_OBJECT

public:
    // `pageContext`: where the list opens from while it is shown.
    explicit FindToolHeaderView(QWidget *pageContext = nullptr, QWidget *parent = nullptr);

    FindToolHeaderModel *model() const { return m_model; }
    QToolButton *typeButton() const { return m_typeButton; }
    QToolButton *searchButton() const { return m_searchButton; }
    // The open type list, or null.
    QListWidget *typeList() const;
    // The value input while a usable field is chosen, else null.
    query::CriterionInput *valueInput() const { return m_input; }
    QLabel *loadingLabel() const { return m_loadingLabel; }

    void openTypeList();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void refreshValueBox();

    FindToolHeaderModel *m_model;
    QPointer<QWidget> m_pageContext;
    QToolButton *m_typeButton;
    QWidget *m_typeIcon = nullptr;
    miravolt_api::ObjectType m_shownType = miravolt_api::ObjectType_None;
    QHBoxLayout *m_valueBox;
    QWidget *m_loadingRow = nullptr;
    QLabel *m_loadingLabel = nullptr;
    query::CriterionInput *m_input = nullptr;
    // The field the value input was built for.
    std::string m_inputField;
    QToolButton *m_searchButton;
    QPointer<QFrame> m_typePopup;
};

} // namespace pages
