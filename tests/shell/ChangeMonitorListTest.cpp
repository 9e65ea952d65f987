#include "shell/ChangeMonitor.h"

#include <gtest/gtest.h>

#include <memory>

TEST(ChangeMonitorList, RegisteringAgainMovesToTheEndAndDestroyedViewsLeave)
{
    auto first = std::make_unique<QObject>();
    auto second = std::make_unique<QObject>();
    const int before = MonitorList.Count();
    EXPECT_EQ(MonitorList.AddView(first.get()), before);
    EXPECT_EQ(MonitorList.AddView(second.get()), before + 1);
    EXPECT_EQ(MonitorList.AddView(first.get()), before + 1);
    EXPECT_EQ(MonitorList.View(before), second.get());
    EXPECT_EQ(MonitorList.AddView(nullptr), -1);

    second.reset();
    EXPECT_EQ(MonitorList.Count(), before + 1);
    EXPECT_EQ(MonitorList.View(before), first.get());
    first.reset();
    EXPECT_EQ(MonitorList.Count(), before);
    MonitorList.RefreshView(before); // outside the list: nothing
}
