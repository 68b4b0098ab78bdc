#include "meta/log/console.h"

#include <cstdio>
#include <utility>

namespace meta {

namespace {

void printToStandardError(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
}

ConsoleSink &sink()
{
    static ConsoleSink s = printToStandardError;
    return s;
}

thread_local ThreadConsoleHold *heldOnThisThread = nullptr;

} // namespace

void consolePrint(std::string_view text)
{
    if (heldOnThisThread) {
        heldOnThisThread->m_entries.emplace_back(text);
        return;
    }
    if (sink())
        sink()(text);
}

ConsoleSink setConsoleSink(ConsoleSink next)
{
    ConsoleSink previous = std::move(sink());
    sink() = std::move(next);
    return previous;
}

ConsoleCapture::ConsoleCapture()
{
    m_previous = setConsoleSink([this](std::string_view text) {
        m_text.append(text);
        m_text.push_back('\n');
    });
}

ConsoleCapture::~ConsoleCapture()
{
    setConsoleSink(std::move(m_previous));
}

ThreadConsoleHold::ThreadConsoleHold() : m_outer(heldOnThisThread)
{
    heldOnThisThread = this;
}

ThreadConsoleHold::~ThreadConsoleHold()
{
    heldOnThisThread = m_outer;
}

std::vector<std::string> ThreadConsoleHold::take()
{
    return std::exchange(m_entries, {});
}

void replayConsole(const std::vector<std::string> &entries)
{
    for (const std::string &entry : entries)
        consolePrint(entry);
}

} // namespace meta
