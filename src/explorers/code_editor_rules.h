#pragma once

// The rules of the code list editor and its picker, without a display: the kinds the picker
// offers, the picker's automatic choice, the moves of a code with their order numbers, the
// points of a code, "New Code", the edit right and the request a save sends.

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace explorers {

struct CodeListKind {
    QString caption;
    miravolt_api::CodeListType type;
};

enum class ConfirmationChoice { notSelected, continueAndRemoveReference };

struct CodeListPickerRules {
    // "Condition List", "Element List", "User List", "System List", in menu order.
    static const std::vector<CodeListKind> &kinds();
    static QString captionOf(miravolt_api::CodeListType type);
    // The lists of that type, in the server's order.
    static std::vector<miravolt_api::CodeList> listsOfKind(const std::vector<miravolt_api::CodeList> &all,
                                                           miravolt_api::CodeListType type);
    // The list to pick automatically: the first of the kind while the provider's type is
    // Unknown; none otherwise or when the kind has no list.
    static std::optional<miravolt_api::CodeList> autoPick(miravolt_api::CodeListType providerType,
                                                          const std::vector<miravolt_api::CodeList> &all,
                                                          miravolt_api::CodeListType kind);
    // "Add Code List" works for every kind but System.
    static bool canAddList(miravolt_api::CodeListType kind) { return kind != miravolt_api::CodeListType_System; }
};

using Codes = google::protobuf::RepeatedPtrField<miravolt_api::CodeListItem>;

struct CodeEditorRules {
    enum class Move { toTop, up, down, toBottom };

    // Moves the code at `index` and renumbers `Ordr` as the editor does; returns the code's new
    // position, or none when the move is not possible (nothing changes).
    static std::optional<int> move(Codes &codes, int index, Move move);
    static bool canMoveUp(bool editable, std::optional<int> index, int count);
    static bool canMoveDown(bool editable, std::optional<int> index, int count);

    // Applies a typed points text to the code. Returns the text the cell shows afterwards:
    // on a Condition list a number above MaxCode is stored as the maximum and shows its text
    // at once; otherwise the text stays as typed (so typing "42" is not rewritten "4.02"). A text that is no number leaves the weight as it was
    // and the cell's text alone.
    static QString applyPoints(miravolt_api::CodeListItem &code, const QString &text, miravolt_api::CodeListType type,
                               std::optional<double> maxCode);
    // The weight as the points cell shows it ("0.0" when unset).
    static QString pointsText(const miravolt_api::CodeListItem &code);
    static QString numberText(double value);

    // "New Code": false (add nothing) while some code has an empty text, else appends an
    // empty code.
    static bool addCode(miravolt_api::CodeList &list);

    // The codes permission allows editing (Permission_Edit).
    static bool editable(std::optional<miravolt_api::Permission> codesPermission);

    // The confirmation of a code's deletion.
    static QString deleteText(miravolt_api::CodeListType type);
    static QString deleteOption(miravolt_api::CodeListType type);
    static bool deleteConfirmed(bool accepted, ConfirmationChoice choice)
    {
        return accepted && choice == ConfirmationChoice::continueAndRemoveReference;
    }

    // The kind's name followed by "List" ("ConditionList").
    static std::string codeListName(miravolt_api::CodeListType type);
    // The change set of a save: Description and Items (and Type for a new list, id below 1);
    // the CodeListName only for servers older than 4.4.0.
    static miravolt_api::UpdateCodeListRecordChangeSet changeSet(const miravolt_api::CodeList &edited,
                                                                  const QString &caption,
                                                                  miravolt_api::CodeListType pageType,
                                                                  bool olderThan440);
    static bool isNew(const miravolt_api::CodeList &edited) { return edited.codelistid() < 1; }

    // The first list of that id; none when there is none.
    static std::optional<miravolt_api::CodeList> byId(const std::vector<miravolt_api::CodeList> &all, std::int32_t id);
};

} // namespace explorers
