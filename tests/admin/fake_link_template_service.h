/*
 * Supplies sample link templates and a scripted implementation of admin::LinkTemplateService. The
 * service methods note their arguments and then await wait(), which either takes a queued failure
 * straight away or parks a completion until answer() is called. A null FailurePtr stands for
 * success throughout, and each method turns it into its own result type. What a read returns is
 * fixed when the call is made, not when it is answered.
 */
#pragma once

// A link template service the tests answer by hand: every call is recorded and waits until the
// test completes its answer (or answers at once with `answerAtOnce`).

#include "admin/link_template_service.h"

#include "meta/results/err.h"
#include "meta/runtime/async.h"

#include "miravolt_software/api_v4/custom_hyperlink.pb.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace admin_testing {

using admin::LinkEvaluation;
using admin::LinkTemplate;

// Title and link are expressions, so their text carries its own quotes: the name Map gives the
// title expression "Title of Map" with the quotes included. The two availability expressions are
// the bare word true.
inline LinkTemplate linkTemplateOf(const std::string &id, const std::string &name,
                                   miravolt_api::ObjectType type = miravolt_api::ObjectType_Asset)
{
    LinkTemplate t;
    t.set_customhyperlinkid(id);
    t.set_name(name);
    t.set_objecttype(type);
    t.set_isavailableexpression("true");
    t.set_isenabledexpression("true");
    t.set_titleexpression("\"Title of " + name + "\"");
    t.set_linkexpression("\"https://example.test/" + id + "\"");
    return t;
}

// The status code is fixed, so failures made here differ by their text alone.
inline meta::FailurePtr failureOf(const std::string &text)
{
    return std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition, text);
}

class FakeLinkTemplateService final : public admin::LinkTemplateService {
public:
    // Fields a method has no argument for stay empty: a delete fills the id, a create or update
    // the definition, an evaluation the definition and the key.
    struct Call {
        std::string method;
        std::string id;
        LinkTemplate definition;
        miravolt_api::ObjectKey key;
    };

    std::vector<Call> calls;
    // When set, every call is answered as soon as it is made (with the queued answers below,
    // or success).
    bool answerAtOnce = false;
    Templates templates;
    // Used only with answerAtOnce, one entry per call from the front. A null entry lets its call
    // succeed, so a null followed by a failure makes the second call fail.
    std::deque<meta::FailurePtr> failures;
    LinkEvaluation evaluation;

    std::size_t pending() const { return m_pending.size(); }
    // Answers the oldest waiting call: with `failure`, else with success.
    void answer(meta::FailurePtr failure = nullptr)
    {
        // Answering when nothing waits does nothing, so a test that depends on the answer should
        // check pending() first.
        if (m_pending.empty())
            return;
        // The entry is taken out before it is completed, so the queue is already in order if the
        // completion leads to another call that adds to it.
        meta::Completion<meta::FailurePtr> next = m_pending.front();
        m_pending.pop_front();
        next.complete(std::move(failure));
    }
    std::vector<std::string> methods() const
    {
        std::vector<std::string> out;
        for (const Call &call : calls)
            out.push_back(call.method);
        return out;
    }

    QCoro::Task<meta::Result<Templates>> getHyperlinks() override
    {
        calls.push_back({"GetHyperlinks", {}, {}, {}});
        // Copied before the wait, so a test may change the templates while this call is pending
        // without altering its answer.
        const Templates answered = templates;
        meta::FailurePtr failure = co_await wait();
        if (failure)
            co_return meta::Result<Templates>(failure);
        co_return meta::Result<Templates>::success(answered);
    }
    QCoro::Task<meta::Result<>> deleteHyperlink(std::string id) override
    {
        calls.push_back({"DeleteHyperlink", id, {}, {}});
        co_return outcome(co_await wait());
    }
    QCoro::Task<meta::Result<>> createHyperlink(LinkTemplate definition) override
    {
        calls.push_back({"CreateHyperlink", {}, definition, {}});
        co_return outcome(co_await wait());
    }
    QCoro::Task<meta::Result<>> updateHyperlink(LinkTemplate definition) override
    {
        calls.push_back({"UpdateHyperlink", {}, definition, {}});
        co_return outcome(co_await wait());
    }
    QCoro::Task<meta::Result<LinkEvaluation>> evaluateHyperlink(miravolt_api::ObjectKey key,
                                                                LinkTemplate definition) override
    {
        calls.push_back({"EvaluateHyperlink", {}, definition, key});
        // Fixed before the wait, as in getHyperlinks().
        const LinkEvaluation answered = evaluation;
        meta::FailurePtr failure = co_await wait();
        if (failure)
            co_return meta::Result<LinkEvaluation>(failure);
        co_return meta::Result<LinkEvaluation>::success(answered);
    }

private:
    static meta::Result<> outcome(meta::FailurePtr failure)
    {
        if (failure)
            return meta::Result<>(failure);
        return meta::Result<>::empty();
    }

    QCoro::Task<meta::FailurePtr> wait()
    {
        if (answerAtOnce) {
            meta::FailurePtr failure;
            // With no failure left in the queue the call succeeds.
            if (!failures.empty()) {
                failure = failures.front();
                failures.pop_front();
            }
            co_return failure;
        }
        meta::Completion<meta::FailurePtr> done;
        // The queue holds a copy of the completion awaited below. Both refer to the same pending
        // answer, which is how answer() reaches this coroutine.
        m_pending.push_back(done);
        meta::FailurePtr failure = co_await done;
        co_return failure;
    }

    // Calls waiting for an answer, oldest first.
    std::deque<meta::Completion<meta::FailurePtr>> m_pending;
};

} // namespace admin_testing
