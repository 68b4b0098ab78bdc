#pragma once

// The rules of the developer's context tool, free of widgets: the server's context
// descriptors, how the table shows and sorts them, the parameter form's id, the dialog size,
// and the query a descriptor opens.

#include "meta/results/result.h"
#include "query/context_query.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <QCoroTask>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace pages {

// Every context the server names: one ListFindContexts with an empty query, in its order.
QCoro::Task<meta::Result<std::vector<miravolt_api::ContextDescriptor>>> getContextDescriptors();

// The type's name without "ObjectType_"; empty for ObjectType_None.
QString contextToolTypeName(miravolt_api::ObjectType type);

enum class ContextToolColumn { BuiltIn = 0, Context = 1, ResultType = 2, ParameterType = 3, Criteria = 4 };
inline constexpr int contextToolColumnCount = 5;
QString contextToolHeader(int column);
// The cell text of `column` ("" for the built-in and criteria columns).
QString contextToolCellText(const miravolt_api::ContextDescriptor &descriptor, int column);

// Sorts in place by the column's text, code unit by code unit: A to Z when `ascending`, Z to
// A otherwise; the built-in and criteria columns keep the order.
void sortDescriptors(std::vector<miravolt_api::ContextDescriptor> &descriptors, int column, bool ascending);
// The flag a header click sorts with: the other direction on the sort column, else ascending.
bool sortFlagForClick(int clickedColumn, int sortColumn, bool sortAscending);

// The parameter form's id: the text as an integer, anything else 0; submitting needs above 0.
int contextParameterId(const QString &text);
bool canSubmitContextParameter(const QString &text);
// "Enter Asset ID".
QString contextParameterLabel(miravolt_api::ObjectType parameterType);

// The text scale the client applies (1.0 unless set; Qt has none of its own), and the
// parameter dialog's size: 496 x 518 on a landscape screen, else 330 x 518, both times the
// scale capped at 1.3.
double textScaleFactor();
void setTextScaleFactor(double factor);
QSize contextParameterDialogSize(QSize screen, double textScale);

// The query a descriptor opens: its context, with the parameter key of the type and `id`
// when the id is 1 or more.
query::ContextQuery contextToolQuery(const miravolt_api::ContextDescriptor &descriptor, std::optional<int> id);

} // namespace pages
