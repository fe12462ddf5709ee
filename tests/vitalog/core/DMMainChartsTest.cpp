// Chart series and panel label helpers of the views.

#include "vitalog/core/UntDMMainCharts.h"

#include <gtest/gtest.h>

#include <QChart>
#include <QLabel>
#include <QLineSeries>
#include <QWidget>

TEST(DMMainCharts, SeriesAreFreedByTagOrEmptied)
{
    QChart chart;
    const int tags[] = {0, -1, -2, -1};
    for (int tag : tags) {
        auto *s = new QLineSeries;
        s->append(1, 2);
        SetObjectTag(s, tag);
        chart.addSeries(s);
    }
    FreeSeriesTag1(&chart);
    ASSERT_EQ(chart.series().size(), 2);
    EXPECT_EQ(ObjectTag(chart.series()[1]), -2);
    ClearAllSeries(&chart);
    ASSERT_EQ(chart.series().size(), 2);
    EXPECT_EQ(static_cast<QLineSeries *>(chart.series()[0])->count(), 0);
    FreeSeriesTag2(&chart);
    EXPECT_EQ(chart.series().size(), 1);
    FreeAllSeries(&chart);
    EXPECT_TRUE(chart.series().isEmpty());
    FreeAllSeries(nullptr);
    EXPECT_EQ(ObjectTag(nullptr), 0);
}

TEST(DMMainCharts, TaggedLabelsOfAPanel)
{
    QWidget panel;
    auto *tagged = new QLabel(&panel);
    SetObjectTag(tagged, -1);
    auto *plain = new QLabel(&panel);
    auto *nested = new QLabel(new QWidget(&panel));
    SetObjectTag(nested, -1);
    nested->hide();
    panel.show();
    SetPanelLabelsVisible(&panel, true);
    EXPECT_TRUE(tagged->isVisible());
    EXPECT_FALSE(plain->isVisible());
    EXPECT_FALSE(nested->isVisible()); // not a direct child
    SetPanelLabelsVisible(&panel, false);
    EXPECT_FALSE(tagged->isVisible());
}
