#pragma once

// The two choosing cells of a GeoPackage table's row: ObjectTypeSelector (the option's object
// type and a drop-down arrow; a tap opens "Select object type below") and ObjectIDSelector
// (the key column or "No Selection"; a tap opens "Select object ID below"). Each is 50 pixels
// high; a choice in the dialog sets the model's value and closes it.

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace jobs {
class GeoPackageTableDescriptionModel;
}

namespace jobs_pages {

// A small dialog titled `title` listing `entries`; a click on one calls `chosen` with its index
// and closes the dialog. Opened window-modal, not blocking.
void openSimpleChoiceDialog(QWidget *context, const QString &title, const QStringList &entries,
                            std::function<void(int)> chosen);

class GeoPackageSelectorCell : public QWidget {
    Q_OBJECT

public:
    GeoPackageSelectorCell(std::shared_ptr<jobs::GeoPackageTableDescriptionModel> model, QWidget *parent);
    QString text() const;
    // The tap: opens the dialog.
    virtual void choose() = 0;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void refresh();
    virtual QString currentText() const = 0;

    std::shared_ptr<jobs::GeoPackageTableDescriptionModel> m_model;

private:
    QLabel *m_text;
};

class ObjectTypeSelector final : public GeoPackageSelectorCell {
    Q_OBJECT
public:
    ObjectTypeSelector(std::shared_ptr<jobs::GeoPackageTableDescriptionModel> model, QWidget *parent = nullptr);
    void choose() override;

protected:
    QString currentText() const override;
};

class ObjectIDSelector final : public GeoPackageSelectorCell {
    Q_OBJECT
public:
    ObjectIDSelector(std::shared_ptr<jobs::GeoPackageTableDescriptionModel> model, QWidget *parent = nullptr);
    void choose() override;

protected:
    QString currentText() const override;
};

} // namespace jobs_pages
