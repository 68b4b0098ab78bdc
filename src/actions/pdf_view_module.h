#pragma once

// The entry point of the PDF viewer's module (pdf_view_module.cpp): Qt PDF's view of one file,
// built as a module of its own and loaded at the first preview, so that its libraries (the
// PDF engine among them) are not loaded at every start. It uses nothing of the program.

#include <QString>

class QWidget;

namespace actions::pdf_module {

// Makes a QPdfView (a QAbstractScrollArea, scroll bars off, pages fitted to its width) over a
// QPdfDocument named "pdfDocument" that loads `path`; both are children of `parent`.
using CreatePdfView = QWidget *(*)(const QString &path, QWidget *parent);
inline constexpr const char *createPdfViewSymbol = "miravoltCreatePdfView";

} // namespace actions::pdf_module
