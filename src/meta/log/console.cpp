#include "meta/log/console.h"

#include <QCoreApplication>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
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

// The sink is called by one thread at a time: the printing threads and the writer. A sink may
// print again on its own thread.
std::recursive_mutex &consoleSinkMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

void printToConsoleSink(std::string_view text)
{
    const std::lock_guard lock(consoleSinkMutex());
    if (sink())
        sink()(text);
}

std::string consoleTextOf(const std::function<std::string()> &render)
{
    try {
        return render();
    } catch (...) {
        return "(a console entry could not be written)";
    }
}

thread_local ThreadConsoleHold *heldOnThisThread = nullptr;

// The thread that makes and prints the entries of consolePrintLater, and prints in order what
// was printed behind them.
class ConsoleWriter {
public:
    struct Job {
        std::function<std::string()> render; // empty: `text` is ready
        std::string text;
        // Set: the text goes to a thread that holds its entries, not to the sink.
        std::shared_ptr<std::promise<std::string>> reply;
    };

    ConsoleWriter() : m_thread([this] { run(); }) {}

    ~ConsoleWriter()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_work.notify_one();
        m_thread.join();
    }

    ConsoleWriter(const ConsoleWriter &) = delete;
    ConsoleWriter &operator=(const ConsoleWriter &) = delete;

    bool onWriterThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

    void post(Job job)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(job));
        }
        m_work.notify_one();
    }

    // Queues a ready entry when something is queued or being written ahead of it.
    bool postBehind(std::string_view text)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_queue.empty() && !m_busy)
                return false;
            m_queue.push_back(Job{{}, std::string(text), {}});
        }
        m_work.notify_one();
        return true;
    }

    void flush()
    {
        if (onWriterThread())
            return;
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_work.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            Job job = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
            lock.unlock();
            std::string text = job.render ? consoleTextOf(job.render) : std::move(job.text);
            if (job.reply) {
                job.reply->set_value(std::move(text));
            } else {
                try {
                    printToConsoleSink(text);
                } catch (...) {
                    // A sink that throws loses the entry: nobody waits here to be told.
                }
            }
            // What the render held goes before the queue is seen idle.
            job = Job{};
            lock.lock();
            m_busy = false;
            if (m_queue.empty())
                m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

std::atomic<ConsoleWriter *> startedConsoleWriter{nullptr};
std::atomic<bool> consoleWriterEnded{false};

struct ConsoleWriterSlot {
    ConsoleWriter writer;
    ConsoleWriterSlot()
    {
        startedConsoleWriter.store(&writer, std::memory_order_release);
        // The application's end prints what waits while Qt is still whole; the process's end
        // (the slot's destruction) prints what is left.
        qAddPostRoutine(consoleFlush);
    }
    ~ConsoleWriterSlot()
    {
        consoleWriterEnded.store(true, std::memory_order_release);
        startedConsoleWriter.store(nullptr, std::memory_order_release);
    }
};

// The writer, started at the first use; null once the process's end took it down.
ConsoleWriter *consoleWriter()
{
    if (consoleWriterEnded.load(std::memory_order_acquire))
        return nullptr;
    // Made first, so that they outlive the writer's last entries at the process's end.
    sink();
    consoleSinkMutex();
    static ConsoleWriterSlot slot;
    return &slot.writer;
}

} // namespace

void consolePrint(std::string_view text)
{
    if (heldOnThisThread) {
        heldOnThisThread->m_entries.emplace_back(text);
        return;
    }
    ConsoleWriter *const w = startedConsoleWriter.load(std::memory_order_acquire);
    if (w && !w->onWriterThread() && w->postBehind(text))
        return;
    printToConsoleSink(text);
}

void consolePrintLater(std::function<std::string()> render)
{
    ConsoleWriter *const w = consoleWriter();
    if (!w || w->onWriterThread()) {
        consolePrint(consoleTextOf(render));
        return;
    }
    if (heldOnThisThread) {
        auto reply = std::make_shared<std::promise<std::string>>();
        std::future<std::string> text = reply->get_future();
        w->post(ConsoleWriter::Job{std::move(render), {}, std::move(reply)});
        heldOnThisThread->m_entries.push_back(text.get());
        return;
    }
    w->post(ConsoleWriter::Job{std::move(render), {}, {}});
}

void consoleFlush()
{
    if (ConsoleWriter *const w = startedConsoleWriter.load(std::memory_order_acquire))
        w->flush();
}

ConsoleSink setConsoleSink(ConsoleSink next)
{
    consoleFlush();
    const std::lock_guard lock(consoleSinkMutex());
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

const std::string &ConsoleCapture::text() const
{
    consoleFlush();
    return m_text;
}

void ConsoleCapture::clear()
{
    consoleFlush();
    m_text.clear();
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
