/*
 * Checks how the costs of an assignment are worked out from its decimal fields and summed over a
 * task. Cost is the expense amount plus quantity times rate, and the version gate decides which of
 * two quantity fields is read. That gate is process-wide state, so the fixture replaces it before
 * a test and puts the earlier one back afterwards.
 */
#include "meta/values/action_assignment_extension.h"
#include "meta/values/action_task_extension.h"
#include "meta/values/api_decimal.h"
#include "meta/values/api_version_gate.h"

#include <gtest/gtest.h>

#include <string>

using meta::ActionAssignmentExtension;
using meta::ActionTaskExtension;
using miravolt_api::ActionAssignment;

namespace {

// The result of fromDouble is dereferenced unchecked, so the amount must be finite and small
// enough to have a decimal.
void setDecimal(miravolt_api::DecimalValue *field, double amount)
{
    *field->mutable_value() = *meta::ApiDecimal::fromDouble(amount);
}

// Installs a gate that answers as a server of the given version would.
class ActionCostTest : public ::testing::Test {
protected:
    void serverIsAtLeast440(bool atLeast)
    {
        // The expectation inside the gate fails the test if the cost code asks about a version
        // other than 4.4.0.
        meta::setApiVersionGate([atLeast](std::string_view version) {
            EXPECT_EQ(version, "4.4.0");
            return atLeast;
        });
    }
    // Installing a gate returns the one it replaces, so passing null here is how the earlier gate
    // is fetched for TearDown.
    void SetUp() override { m_previous = meta::setApiVersionGate(nullptr); serverIsAtLeast440(true); }
    void TearDown() override { meta::setApiVersionGate(m_previous); }

private:
    meta::ApiVersionGate m_previous;
};

// An absent argument leaves its field unset, which the cost code must tell apart from a zero.
ActionAssignment actual(std::optional<double> cpu, std::optional<double> quantity, std::optional<double> rate)
{
    ActionAssignment a;
    if (cpu)
        setDecimal(a.mutable_actcpu(), *cpu);
    if (quantity)
        setDecimal(a.mutable_actualquantity(), *quantity);
    if (rate)
        setDecimal(a.mutable_actrate(), *rate);
    return a;
}

TEST_F(ActionCostTest, AssignmentCostIsCpuPlusQuantityTimesRate)
{
    // A missing cpu counts as nothing, 2 * 10 = 20, and a present one is added, 5 + 20 = 25.
    // Without a rate or a quantity there is no cost at all, even though the cpu is known.
    const struct {
        const char *name;
        ActionAssignment assignment;
        std::optional<double> expected;
    } cases[] = {
        {"no cpu", actual(std::nullopt, 2, 10), 20},
        {"with cpu", actual(5, 2, 10), 25},
        {"no rate", actual(5, 2, std::nullopt), std::nullopt},
        {"no quantity", actual(5, std::nullopt, 10), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ActionAssignmentExtension::individualActionAssignmentTotalActualCost(c.assignment), c.expected)
            << c.name;
}

TEST_F(ActionCostTest, DecimalFieldsReadAsDoubles)
{
    ActionAssignment a;
    EXPECT_EQ(ActionAssignmentExtension::actualCPU(a), std::nullopt);
    a.mutable_actcpu()->mutable_value(); // both fields 0 (unset, as the server sends zero)
    EXPECT_EQ(ActionAssignmentExtension::actualCPU(a), 0.0);
    // A negative numerator marks an empty decimal, since the sign belongs in signPow.
    a.mutable_actcpu()->mutable_value()->set_numerator(-5);
    a.mutable_actcpu()->mutable_value()->set_signpow(2);
    EXPECT_EQ(ActionAssignmentExtension::actualCPU(a), std::nullopt);
    setDecimal(a.mutable_estrate(), 12.5);
    EXPECT_EQ(ActionAssignmentExtension::estimateRate(a), 12.5);
}

TEST_F(ActionCostTest, OlderServersGiveTheQuantityInThePlainField)
{
    ActionAssignment a = actual(std::nullopt, 2, 10);
    // The two quantities differ so that the result shows which was read: 2 * 10 = 20 from the
    // decimal, 3 * 10 = 30 from the plain field.
    a.set_actquantity(3);
    EXPECT_EQ(ActionAssignmentExtension::individualActionAssignmentTotalActualCost(a), 20);
    serverIsAtLeast440(false);
    EXPECT_EQ(ActionAssignmentExtension::individualActionAssignmentTotalActualCost(a), 30);

    meta::setApiVersionGate(nullptr); // no session: every gate answers false
    EXPECT_EQ(ActionAssignmentExtension::individualActionAssignmentTotalActualCost(a), 30);
}

TEST_F(ActionCostTest, EstimatesWorkTheSameWay)
{
    ActionAssignment a;
    setDecimal(a.mutable_estcpu(), 1);
    setDecimal(a.mutable_estimatequantity(), 4);
    setDecimal(a.mutable_estrate(), 2.5);
    a.set_estquantity(2);
    // 1 + 4 * 2.5 = 11 with the decimal quantity, and 1 + 2 * 2.5 = 6 with the plain one.
    EXPECT_EQ(ActionAssignmentExtension::individualActionAssignmentTotalEstimateCost(a), 11);
    serverIsAtLeast440(false);
    EXPECT_EQ(ActionAssignmentExtension::individualActionAssignmentTotalEstimateCost(a), 6);
}

TEST_F(ActionCostTest, TaskTotalsSumThePresentCosts)
{
    miravolt_api::ActionTask task;
    EXPECT_EQ(ActionTaskExtension::individualActionTaskTotalActualCost(task), std::nullopt);
    *task.add_actionassignments() = actual(std::nullopt, 2, 10);
    *task.add_actionassignments() = actual(5, 2, std::nullopt);
    // The second assignment has no rate and so no cost; it is skipped instead of making the total
    // absent. The third adds 1 + 1 * 1 = 2.
    EXPECT_EQ(ActionTaskExtension::individualActionTaskTotalActualCost(task), 20);
    *task.add_actionassignments() = actual(1, 1, 1);
    EXPECT_EQ(ActionTaskExtension::individualActionTaskTotalActualCost(task), 22);
    EXPECT_EQ(ActionTaskExtension::individualActionTaskTotalEstimateCost(task), std::nullopt);
}

} // namespace
