// The preview with 100,000 marked files (--entries=N for another count): one keystroke in the
// new text of tab 2 until the preview has recomputed its plan and painted, beside a bare loop
// that only builds the same new names with the rule functions; and the memory the preview
// holds per row beyond the check list's own.

#include "BenchMain.h"
#include "app/CheckList.h"
#include "app/PreviewWindow.h"
#include "app/renfile.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

int g_count = 100000;

struct Fixture {
    QTemporaryDir root;
    std::string files;
    std::unique_ptr<TSekvaname> window;

    Fixture()
    {
        const std::string base = root.path().toStdString() + "/";
        files = base + "files/";
        ::mkdir(files.c_str(), 0755);
        const int fd = ::open(files.c_str(), O_RDONLY | O_DIRECTORY);
        char name[64];
        for (int i = 0; i < g_count; ++i) {
            std::snprintf(name, sizeof name, "CAP%06d.BMP", i);
            ::close(::openat(fd, name, O_WRONLY | O_CREAT | O_EXCL, 0644));
        }
        ::close(fd);

        UseBenchFolders(base);
        window = std::make_unique<TSekvaname>();
        window->resize(800, 600);
        window->show();
        window->ListFolderFiles(files);
        window->mkbtn1Click();
        window->PageControl1->setCurrentIndex(1);
        window->fedit2->setText(QStringLiteral("shot"));
        // Numbers as wide as 100,000 files need, so every new name is a name of its own.
        window->zcnt2->setValue(6);
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// The limit: the new names alone, built by the rule functions for every marked entry.
void BareNames(benchmark::State& state)
{
    TSekvaname& window = *Shared().window;
    const TCheckListModel* items = window.listview->Items();
    names::NameOptions options;
    options.serialText = "shots";
    options.numberDigits = 6;
    const names::SerialRule rule(options);
    // Its room kept from one pass to the next, as the preview keeps its own.
    std::vector<std::string> built;
    for (auto _ : state) {
        names::NameCounters counters;
        built.clear();
        built.reserve(items->Captions().size());
        for (const std::string& caption : items->Captions()) {
            built.push_back(rule.Name(static_cast<int>(built.size()), caption, counters));
            rule.Advance(counters);
        }
        benchmark::DoNotOptimize(built.data());
    }
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// One keystroke in fedit2, then the frame: the preview's one recomputation and its paint.
void Keystroke(benchmark::State& state)
{
    TSekvaname& window = *Shared().window;
    window.pvbtnClick();
    TPreview* preview = window.Preview();
    QApplication::processEvents();
    const PaintCounter rows(preview->list->viewport());
    for (auto _ : state) {
        const int before = preview->Computations();
        const int painted = rows.paints;
        QElapsedTimer clock;
        clock.start();
        // One more letter, or one fewer: every keystroke changes the names.
        const bool longer = window.fedit2->text() == QLatin1String("shot");
        window.fedit2->setText(longer ? QStringLiteral("shots") : QStringLiteral("shot"));
        QApplication::processEvents();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (preview->Computations() != before + 1) {
            state.SkipWithError(("the keystroke cost "
                + std::to_string(preview->Computations() - before) + " recomputations")
                                    .c_str());
            break;
        }
        if (rows.paints == painted) {
            state.SkipWithError("the keystroke left the rows unpainted");
            break;
        }
    }
    state.counters["rows"] = preview->list->model()->rowCount();
}

// What the preview keeps per row once it has shown a plan.
void PreviewMemory(benchmark::State& state)
{
    TSekvaname& window = *Shared().window;
    // The main window's first paint is its own, not the preview's.
    QApplication::processEvents();
    for (auto _ : state) {
        const MemoryBaseline baseline;
        window.pvbtnClick();
        window.fedit2->setText(QStringLiteral("memo"));
        QApplication::processEvents();
        window.Preview()->Recompute();
        baseline.count(state, g_count);
    }
}

} // namespace

int main(int argc, char** argv)
{
    BenchMain bench(argc, argv);
    g_count = bench.entries(g_count);
    Shared();

    const auto add = [](const char* name, auto function) {
        return benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond);
    };
    // Memory first: the preview does not exist yet.
    add("PreviewMemory", PreviewMemory)->Iterations(1);
    add("BareNames", BareNames);
    add("Keystroke", Keystroke)->UseManualTime();
    const bool ran = bench.run();

    const std::string entries = " of " + std::to_string(g_count);
    PrintFigure("preview after one keystroke" + entries + " until painted",
        bench.milliseconds("Keystroke"), "ms", "bare loop of the new names",
        bench.milliseconds("BareNames"), "within 3x");
    PrintFigure("preview memory per row" + entries,
        bench.counter("PreviewMemory", "live_B_per_entry"), "B", "", 0, "at most 100 B");

    Shared().window.reset();
    platform::ResetShellNamespace();
    return ran ? 0 : 1;
}
