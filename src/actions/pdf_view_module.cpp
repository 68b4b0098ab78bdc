// Qt PDF's view of one file, built as a loadable module (see pdf_view_module.h).
#include "actions/pdf_view_module.h"

#include <QPdfDocument>
#include <QPdfView>

extern "C" Q_DECL_EXPORT QWidget *miravoltCreatePdfView(const QString &path, QWidget *parent)
{
    auto *view = new QPdfView(parent);
    view->setObjectName(QStringLiteral("pdfView"));
    auto *document = new QPdfDocument(view);
    document->setObjectName(QStringLiteral("pdfDocument"));
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setDocument(document);
    document->load(path);
    return view;
}
