/*
 * Captures a call stack's frames at once and turns them into text only when text() first asks.
 * Copies of a StackTrace share one State, so a rendering made through one copy serves the others,
 * and concurrent callers of text() wait for that single rendering.
 */
#include "meta/results/stack_trace.h"

#include <boost/stacktrace.hpp>

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace meta {

struct StackTrace::State {
    std::optional<boost::stacktrace::stacktrace> frames;
    std::once_flag rendered;
    std::string text;
    // Kept beside the once_flag, which cannot be queried, so that rendered() can answer without
    // waiting for or starting a rendering.
    std::atomic<bool> done{false};
};

namespace {

std::string moduleOf(const boost::stacktrace::frame &frame)
{
    Dl_info info{};
    if (frame.address() && dladdr(frame.address(), &info) && info.dli_fname)
        return info.dli_fname;
    return "??";
}

std::string render(const boost::stacktrace::stacktrace &frames)
{
    std::string text;
    std::size_t n = 0;
    for (const boost::stacktrace::frame &frame : frames) {
        if (!text.empty())
            text += '\n';
        std::string name = frame.name();
        if (name.empty())
            name = "??";
        const std::string file = frame.source_file();
        text += "#" + std::to_string(n++) + " " + name + " (";
        text += file.empty() ? moduleOf(frame) : file + ":" + std::to_string(frame.source_line());
        text += ")";
    }
    return text;
}

} // namespace

StackTrace::StackTrace(std::shared_ptr<State> state) : m_state(std::move(state)) {}

std::optional<StackTrace> StackTrace::current()
{
    auto state = std::make_shared<State>();
    try {
        // Skips this function's own frame.
        state->frames.emplace(1, static_cast<std::size_t>(-1));
    } catch (...) {
        return std::nullopt;
    }
    if (state->frames->empty())
        return std::nullopt;
    return StackTrace(std::move(state));
}

StackTrace StackTrace::fromText(std::string text)
{
    auto state = std::make_shared<State>();
    state->text = std::move(text);
    // Uses up the flag, so that text() never tries to render the frames, which are not set here.
    std::call_once(state->rendered, [] {});
    state->done.store(true, std::memory_order_release);
    return StackTrace(std::move(state));
}

const std::string &StackTrace::text() const
{
    std::call_once(m_state->rendered, [this] {
        try {
            m_state->text = render(*m_state->frames);
        } catch (...) {
            // An exception leaving call_once would leave the flag unused and repeat the attempt on
            // the next call; a failed rendering settles on an empty text instead.
            m_state->text.clear();
        }
        m_state->done.store(true, std::memory_order_release);
    });
    return m_state->text;
}

bool StackTrace::rendered() const
{
    return m_state->done.load(std::memory_order_acquire);
}

} // namespace meta
