/*
 * Runs the global MonitorList against plain QObjects that count calls of ListDirectory. Two of
 * them follow a temporary folder each: a new file in the first folder may re-list that view alone,
 * and fifty registrations mixed with file changes must return while no event is served.
 */
#include "shell/ChangeMonitor.h"

#include "TempFolder.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kSignalTimeoutMs = 10000;

// Stands in for a file list view until the monitor can test for the real one.
class CountingView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Directory MEMBER directory)
public:
    QString directory;
    int listings = 0;
    Q_INVOKABLE void ListDirectory() { ++listings; }
};

} // namespace

TEST(ChangeMonitorList, ChangeRelistsOnlyItsViewAndRegistrationsInARowDoNotBlock)
{
    TempFolder a;
    TempFolder b;
    auto first = std::make_unique<CountingView>();
    auto second = std::make_unique<CountingView>();
    first->directory = QString::fromStdString(a.bare());
    second->directory = QString::fromStdString(b.bare());
    const int before = MonitorList.Count();
    EXPECT_EQ(MonitorList.AddView(first.get()), before);
    EXPECT_EQ(MonitorList.AddView(second.get()), before + 1);
    a.makeFile("x");
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->listings >= 1; }, kSignalTimeoutMs));
    EXPECT_EQ(second->listings, 0);
    // The last pass has i = 49, which is odd, so first is registered last and ends at position
    // before + 1, behind second.
    for (int i = 0; i < 50; ++i) {
        a.makeFile("y" + std::to_string(i));
        MonitorList.AddView(i % 2 ? first.get() : second.get());
    }
    EXPECT_EQ(MonitorList.View(before + 1), first.get());
    second.reset();
    first.reset();
    EXPECT_EQ(MonitorList.Count(), before);
}

#include "ChangeMonitorListTest.moc"
