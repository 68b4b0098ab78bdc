#pragma once

// The GeoPackage preparation page (route "/prepare_geopackage_import", from "Prepare import"
// of a paused GeoPackage job's card): "Loading ..." until the package's description is there,
// its failure's text, or TableDescriptionView with the spatial tables. Its rules are
// jobs::PrepareGeoPackageImportModel's.

#include "jobs/prepare_geopackage_import_model.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace lists {
class FilteredListController;
}

namespace miravolt_api {
class JobState;
}

namespace jobs_pages {

class DataTableBuilder;
class PullGesture;

// The app bar "Prepare GeoPackage Import" with the submit tick, the quote and the grid; a pull
// on the grid saves the options, the tick submits them. A failure shows the error dialog once;
// the page stays with the choices.
class TableDescriptionView final : public QWidget {
    Q_OBJECT

public:
    TableDescriptionView(jobs::PrepareGeoPackageImportModel &model, jobs::GeoPackageTables tables, QWidget *parent = nullptr);
    ~TableDescriptionView() override;

    DataTableBuilder *builder() const { return m_builder; }
    // The filter the grid follows (nothing on this page sets a text yet).
    lists::FilteredListController &filter() { return *m_filter; }
    QWidget *submitButton() const { return m_submit; }
    // The pull's action and the tick's.
    QCoro::Task<void> save();
    QCoro::Task<void> submit();

Q_SIGNALS:
    // A save or submit has ended, well or not.
    void finished();

private:
    void refreshTick();

    jobs::PrepareGeoPackageImportModel &m_model;
    std::unique_ptr<lists::FilteredListController> m_filter;
    DataTableBuilder *m_builder;
    QWidget *m_submit;
    QPointer<QWidget> m_tick;
};

class PrepareGeoPackageImportPage final : public QWidget {
    Q_OBJECT

public:
    PrepareGeoPackageImportPage(const miravolt_api::JobState &jobState, QWidget *parent = nullptr,
                                jobs::GeoPackageImportCalls calls = jobs::GeoPackageImportCalls::current());
    ~PrepareGeoPackageImportPage() override;

    jobs::PrepareGeoPackageImportModel &model() { return *m_model; }
    // The view once the tables are there; null before or after a failure.
    TableDescriptionView *view() const { return m_view; }
    // Builds the page again, as each showing does (the load runs again only after a general
    // loading error).
    void build();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> load();
    void show();

    std::unique_ptr<jobs::PrepareGeoPackageImportModel> m_model;
    QPointer<QWidget> m_body;
    QPointer<TableDescriptionView> m_view;
};

} // namespace jobs_pages
