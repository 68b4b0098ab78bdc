// The state pieces of the split asset view, the transaction date dialog and the cyclic action
// details dialog, over scripted server answers.
#include "commands/asset_dialog_states.h"

#include "meta/results/err.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace asset_dialog_state_tests {

using commands::SplitAssetViewState;

// Plays the server for one case: the two results are handed out as they stand, and the arguments
// of both calls are noted so that a test can check what was asked and whether it was asked at all.
struct Scripted {
    meta::Result<miravolt_api::AssetTypeEntity> assetType;
    meta::Result<miravolt_api::GetCodeListsResult> codeLists;
    std::vector<int> askedTypes;
    std::vector<std::vector<int>> askedCodes;

    // The lambdas capture this object by pointer, so it has to stay in place and outlive the state
    // that holds them. The test declares it before the state for that reason.
    SplitAssetViewState::Calls calls()
    {
        return {.getAssetType = [this](google::protobuf::Int32Value id) -> QCoro::Task<meta::Result<miravolt_api::AssetTypeEntity>> {
                    askedTypes.push_back(id.value());
                    co_return assetType;
                },
                .getCodeLists = [this](miravolt_api::GetCodeListsQuery query)
                    -> QCoro::Task<meta::Result<miravolt_api::GetCodeListsResult>> {
                    askedCodes.emplace_back(query.codeid().begin(), query.codeid().end());
                    co_return codeLists;
                }};
    }
};

miravolt_api::AssetTypeEntity typeWithUnit(int unit)
{
    miravolt_api::AssetTypeEntity type;
    type.mutable_record()->mutable_unit()->set_value(unit);
    return type;
}

// Builds one code list per outer element, in the given order, from pairs of code and description.
// An empty outer vector gives an answer without lists, which is a different case from a list
// without a matching item.
miravolt_api::GetCodeListsResult lists(std::vector<std::vector<std::pair<int, std::string>>> items)
{
    miravolt_api::GetCodeListsResult result;
    for (const auto &list : items) {
        miravolt_api::CodeList *added = result.add_lists();
        for (const auto &[code, description] : list) {
            miravolt_api::CodeListItem *item = added->add_items();
            item->set_codeid(code);
            item->set_description(description);
        }
    }
    return result;
}

meta::FailurePtr refused()
{
    return std::make_shared<const meta::Err>(meta::ErrStatusCode::cancelled, "refused");
}

TEST(SplitAssetViewStateTest, TheUnitDescriptionIsTheFirstListsItemOfTheTypesUnit)
{
    struct Case {
        std::string what;
        meta::Result<miravolt_api::AssetTypeEntity> type;
        meta::Result<miravolt_api::GetCodeListsResult> codeLists;
        std::optional<QString> expected;
        // The code query needs the unit from the asset type, so a refused type must end the load
        // before the code lists are asked for.
        bool listsAsked;
    };
    // In the first case code 5 occurs three times: twice in the first list and once in the second.
    // Only "Kilometres" may win, which pins both the choice of the first list and the choice of
    // its first match.
    const std::vector<Case> cases{
        {"found", meta::Result<miravolt_api::AssetTypeEntity>::success(typeWithUnit(5)),
         meta::Result<miravolt_api::GetCodeListsResult>::success(lists({{{4, "Metres"}, {5, "Kilometres"}, {5, "Second"}}, {{5, "Other list"}}})),
         QStringLiteral("Kilometres"), true},
        {"code in no list", meta::Result<miravolt_api::AssetTypeEntity>::success(typeWithUnit(5)),
         meta::Result<miravolt_api::GetCodeListsResult>::success(lists({{{4, "Metres"}}})), std::nullopt, true},
        {"no list", meta::Result<miravolt_api::AssetTypeEntity>::success(typeWithUnit(5)),
         meta::Result<miravolt_api::GetCodeListsResult>::success(lists({})), std::nullopt, true},
        {"code lists refused", meta::Result<miravolt_api::AssetTypeEntity>::success(typeWithUnit(5)),
         meta::Result<miravolt_api::GetCodeListsResult>(refused()), std::nullopt, true},
        {"asset type refused", meta::Result<miravolt_api::AssetTypeEntity>(refused()),
         meta::Result<miravolt_api::GetCodeListsResult>::success(lists({{{5, "Kilometres"}}})), std::nullopt, false},
    };
    for (const Case &c : cases) {
        Scripted scripted{.assetType = c.type, .codeLists = c.codeLists};
        miravolt_api::ObjectKey key;
        key.set_objecttype(miravolt_api::ObjectType_AssetType);
        key.set_int32value(12);
        SplitAssetViewState state(key, scripted.calls());
        // The spy is attached before the load, or the signal sent during it would be missed.
        QSignalSpy changed(&state, &SplitAssetViewState::unitDescriptionChanged);
        testing_support::runTask(state.loadAssetTypeData());
        EXPECT_EQ(state.unitDescription(), c.expected) << c.what;
        // Without a description the value stays empty from start to end, so no change may be
        // announced.
        EXPECT_EQ(changed.count(), c.expected ? 1 : 0) << c.what;
        EXPECT_EQ(scripted.askedTypes, std::vector<int>{12}) << c.what;
        // The query must carry the type's unit, 5, as its single code.
        EXPECT_EQ(scripted.askedCodes, c.listsAsked ? std::vector<std::vector<int>>{{5}} : std::vector<std::vector<int>>{}) << c.what;
    }
}

TEST(TransactionDateDialogStateTest, ALaterPickReplacesTheEarlierOneWithAChangeSignal)
{
    commands::TransactionDateDialogState state;
    QSignalSpy changed(&state, &commands::TransactionDateDialogState::pickedDateChanged);
    EXPECT_FALSE(state.pickedDate());
    const QDateTime first(QDate(2026, 1, 2), QTime(9, 0));
    const QDateTime second(QDate(2026, 2, 3), QTime(10, 0));
    state.onChanged(first);
    state.onChanged(second);
    EXPECT_EQ(state.pickedDate(), second);
    // Two differing picks give two signals; the first pick counts too, because it replaces the
    // empty starting value.
    EXPECT_EQ(changed.count(), 2);
}

// Sets TZ for its lifetime.
class ScopedZone {
public:
    explicit ScopedZone(const char *zone)
    {
        // The old value is copied into a string, because a later setenv may invalidate the pointer
        // getenv returned.
        if (const char *was = std::getenv("TZ"))
            m_previous = was;
        setenv("TZ", zone, 1);
        // The C library may keep the zone it read earlier; tzset makes it read TZ again.
        tzset();
    }
    ~ScopedZone()
    {
        // A variable that was not set before is removed again, since an empty TZ is not the same
        // as none.
        if (m_previous)
            setenv("TZ", m_previous->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_previous;
};

TEST(CyclicActionDetailsTest, TheDialogStartsFromTheNextDueDateInLocalTimeAndTheStoppedFlag)
{
    // The response stays empty at first, so the next due date reads as second 0 of the epoch. In
    // Sydney that moment is already the morning of 1 January 1970, while in New York it is still
    // the evening of 31 December 1969.
    miravolt_api::GetCyclicActionDetailsResponse response;
    {
        ScopedZone zone("Australia/Sydney");
        const commands::CyclicActionDetailsStart start = commands::cyclicActionDetailsStart(response);
        EXPECT_EQ(start.date, QStringLiteral("1970-01-01"));
        EXPECT_EQ(start.modifyDuration, QString());
        EXPECT_EQ(start.cycleStopped, QStringLiteral("No"));
    }
    {
        ScopedZone zone("America/New_York");
        EXPECT_EQ(commands::cyclicActionDetailsStart(response).date, QStringLiteral("1969-12-31"));
        // 2026-03-04 02:00 UTC is still the 3rd in New York.
        response.mutable_details()->mutable_nextdue()->set_seconds(1772589600);
        response.mutable_details()->set_cyclestopped(true);
        const commands::CyclicActionDetailsStart start = commands::cyclicActionDetailsStart(response);
        // New York is five hours behind UTC at this date, so 02:00 on the 4th is 21:00 on the 3rd.
        EXPECT_EQ(start.date, QStringLiteral("2026-03-03"));
        EXPECT_EQ(start.cycleStopped, QStringLiteral("Yes"));
    }
}

} // namespace asset_dialog_state_tests
