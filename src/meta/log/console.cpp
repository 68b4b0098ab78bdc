#include "meta/log/console.h"

#include <cstdio>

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

} // namespace

void consolePrint(std::string_view text)
{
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

} // namespace meta
