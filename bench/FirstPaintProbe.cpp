// Preloaded into a program that a benchmark starts as a fresh process: once the program's
// first window has been painted and flushed, it writes on standard output
//   first-paint <CLOCK_MONOTONIC in ms> <peak resident bytes> [<answer>]
// and ends the process there. The answer is the property that ZEZ_FIRST_PAINT_ASK names as
// "objectName.property" of an object in the painted window ("?" for none). It links Qt Core
// alone, so that a program that loads no GUI library loads none for it.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QVariant>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::size_t peakResidentBytes()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    char line[256];
    std::size_t kilobytes = 0;
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %zu kB", &kilobytes) == 1)
            break;
    if (status)
        std::fclose(status);
    return kilobytes * 1024;
}

std::string answerIn(QObject* painted)
{
    const char* ask = std::getenv("ZEZ_FIRST_PAINT_ASK");
    const char* dot = ask ? std::strrchr(ask, '.') : nullptr;
    if (!dot)
        return {};
    const QString name = QString::fromUtf8(ask, static_cast<qsizetype>(dot - ask));
    QObject* window = painted;
    while (window->parent())
        window = window->parent();
    QObject* found = window->objectName() == name ? window : window->findChild<QObject*>(name);
    return found ? found->property(dot + 1).toString().toStdString() : "?";
}

class Probe : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Paint && receiver->isWidgetType() && !m_painted)
            m_painted = receiver;
        if (m_inside || !receiver->isWindowType()
            || (type != QEvent::Expose && type != QEvent::UpdateRequest))
            return false;
        // The window paints and flushes inside its handling of these events: delivered from
        // here, the moment after is known.
        m_inside = true;
        receiver->event(event);
        m_inside = false;
        if (m_painted)
            report();
        return true;
    }

private:
    [[noreturn]] void report()
    {
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const double milliseconds
            = static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
        std::printf("first-paint %.3f %zu %s\n", milliseconds, peakResidentBytes(),
            answerIn(m_painted).c_str());
        std::fflush(stdout);
        ::_exit(0);
    }

    QObject* m_painted = nullptr;
    bool m_inside = false;
};

void installProbe()
{
    QCoreApplication::instance()->installEventFilter(new Probe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
