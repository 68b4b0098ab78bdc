// Qt PDF's view of one file, built as a loadable module (see pdf_view_module.h).
#include "actions/pdf_view_module.h"

#include <QPdfDocument>
#include <QPdfView>

extern "C" Q_DECL_EXPORT QWidget *miravoltCreatePdfView(const QString &path, QWidget *parent)
{
    // The document is the parent's child made before the view, so it goes first: the view
    // must not hear of the document while it is being destroyed.
    auto *document = new QPdfDocument(parent);
    document->setObjectName(QStringLiteral("pdfDocument"));
    auto *view = new QPdfView(parent);
    view->setObjectName(QStringLiteral("pdfView"));
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setDocument(document);
    document->load(path);
    return view;
}
