#pragma once

// The rules of the user-field grid, without widgets: the rows of a section, what each cell of
// a row reads from the grid's working copy of an attribute set, how each edit changes that
// copy, the order numbers the user fields share, the code-list choices and the column sets.
// Every function works on an `AttributeSet` message; the grid's state writes the copy back.

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace explorers::user_fields {

using miravolt_api::AttributeSet;

// 10 for "Condition Attributes", 8 for "Dimension Attributes" and "Environment Attributes",
// 30 for every other section.
int rowCountFor(const std::string &sectionTitle);
// "UserText" and row 0: "UserText1".
std::string fieldNameAt(const std::string &fieldNamePrefix, int row);
// "User Text" and row 0: "User Text 1".
QString rowCaptionAt(const std::string &rowCaptionPrefix, int row);

// Readers; n is a full field name, the field n the first entry of Fields of that name.
std::string getFieldvalue(const AttributeSet &set, const std::string &n);
std::string getNoteFieldValue(const AttributeSet &set, const std::string &n);
std::optional<miravolt_api::AttributeSet_ListValue> getListValue(const AttributeSet &set, const std::string &n);
std::optional<miravolt_api::AttributeSet_DimensionValue> getDimensionListValue(const AttributeSet &set,
                                                                               const std::string &n);
// The weight as decimal text ("0.0", "2.5"); none when the field does not exist.
std::optional<QString> getWeightValue(const AttributeSet &set, const std::string &n);
// None also for the list described "Percent in Condition".
std::optional<miravolt_api::AttributeSet_WeightedValue> getConditionListValue(const AttributeSet &set,
                                                                              const std::string &n);
bool getRequiredFieldValue(const AttributeSet &set, const std::string &n);
// -1 when the field is missing or its order lies outside 0 to 999.
int getOrderValue(const AttributeSet &set, const std::string &n);

// The order input and the Required box show for a row with a caption or a list value; the
// unit, weight and condition-list cells only for a row with a caption.
bool showsOrderCells(const AttributeSet &set, const std::string &n);
bool showsCaptionCells(const AttributeSet &set, const std::string &n);

// Writers. `storedHasField` says whether the record's stored set (without pending changes)
// has the field n: an entry it lacks was added in this edit and goes when emptied. Each
// writer is followed by a write of the whole copy.
void setFieldValue(AttributeSet &set, const std::string &n, const std::string &text, bool storedHasField);
void setNoteFieldValue(AttributeSet &set, const std::string &n, const std::string &text, bool storedHasField);
void setListValue(AttributeSet &set, const std::string &n, const miravolt_api::AttributeSet_ListValue &value,
                  bool storedHasField);
void setDimensionValue(AttributeSet &set, const std::string &n, const miravolt_api::AttributeSet_DimensionValue &value);
// A text that is not a decimal number (the empty one included) leaves the weight as it was.
void setWeightFieldValue(AttributeSet &set, const std::string &n, const QString &text);
void setWeightedValue(AttributeSet &set, const std::string &n, const miravolt_api::AttributeSet_WeightedValue &value);
void setRequiredFieldValue(AttributeSet &set, const std::string &n, bool flag);

// Order numbers of the user fields (FieldName starting with "User", Order 0 to 999): one
// sequence for every user section. Each answers whether the copy is to be written.
bool swapOrderIfAlreadyExists(AttributeSet &set, int order, const std::string &n);
// The up arrow.
bool incrementOderValue(AttributeSet &set, const std::string &n);
// The down arrow; with `decrementOrderOnEditIfEmpty` the order text was emptied; with
// `onlyDecrement` the renumbering before a removal (which writes nothing itself).
bool decrementOrderValue(AttributeSet &set, const std::string &n, bool decrementOrderOnEditIfEmpty = false,
                         bool onlyDecrement = false);
// The typed order: `order` is the typed number minus 1.
bool changeOrderOnEdit(AttributeSet &set, const std::string &n, int order);

// Code lists: the names the section asks for (none for a section without choices), and the
// choices made of the answer, each list starting with (-1, "<Empty>").
std::vector<std::string> codeListNames(const std::string &sectionTitle, const std::string &fieldNamePrefix);
std::vector<miravolt_api::AttributeSet_ListValue> mapListValues(const miravolt_api::GetCodeListsResult &result);
std::vector<miravolt_api::AttributeSet_WeightedValue> mapWeightedValues(const miravolt_api::GetCodeListsResult &result);
std::vector<miravolt_api::AttributeSet_DimensionValue>
mapDimensionValues(const miravolt_api::GetCodeListsResult &result);

// The columns.
enum class UserFieldColumn { order, required, field, label, hintText, dimension, unitOfMeasure, weight, conditionList };

struct UserFieldColumnSpec {
    UserFieldColumn column;
    QString caption;
    int width = 0;
};

std::vector<UserFieldColumnSpec> columnSet(miravolt_api::ObjectType attributeType, const std::string &sectionTitle,
                                           miravolt_api::ConditionType conditionType);
int columnSetWidth(const std::vector<UserFieldColumnSpec> &columns);
// 1550 for 30 rows, 550 for 10, 450 for any other count.
int tableHeight(int rowCount);

} // namespace explorers::user_fields
