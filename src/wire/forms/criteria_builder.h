#pragma once

// Building the criteria that a list sends with its query.

#include "miravolt_software/api_v4/value.pb.h"

#include <string>
#include <vector>

namespace wire {

// The condition as it is sent: one whose Value holds no member but whose EndValue holds one
// (a range with only its upper end) goes with that end as Value and an EndValue without
// member. Any other condition is sent as it is.
miravolt_api::FieldCriterion conditionToSend(miravolt_api::FieldCriterion condition);

// The criteria of one list: all its conditions (as conditionToSend makes them) in the
// Fields of one item, with `all` as And (every condition must hold, or any one); then one
// further item per predefined criteria set the user switched on, whose Group is that set.
// A list without conditions gets no Fields item.
miravolt_api::Criteria buildCriteria(const std::vector<miravolt_api::FieldCriterion> &conditions, bool all,
                                     const std::vector<miravolt_api::Criteria> &predefinedSets = {});

// The criteria that list the requests received by the signed-in user: "v_requests.ReceivedBy"
// equal to the user's display name, e-mail address or "@user", any one enough.
miravolt_api::Criteria requestsReceivedByCriteria(const std::string &displayName, const std::string &emailAddress);

} // namespace wire
