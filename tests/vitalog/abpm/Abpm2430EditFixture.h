#pragma once

// The readings page of the 24-hour application on the frame host: the recording frame with the
// three profile pages and the statistics page it draws, hooked to the data module's period and
// readings sources as the main window's adapter hooks them, and what the tests read back of the
// six charts.

#include "Abpm2430Fixture.h"
#include "qvu/db/QvuFBDataSource.h"
#include "vitalog/abpm/Fra2430Edit.h"
#include "vitalog/abpm/Fra2430Statistics.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/views/UntConnectorItem.h"

#include <QChart>
#include <QLegend>
#include <QValueAxis>
#include <QXYSeries>

namespace Abpm {

class Abpm2430EditTest : public Abpm2430Test
{
protected:
    void SetUp() override
    {
        Abpm2430Test::SetUp();
        if (HasFatalFailure())
            return;
        Window = std::make_unique<QWidget>();
        Window->resize(1300, 760);
    }
    void TearDown() override
    {
        if (Dm) {
            Dm->Src2430Periods->SetOnDataChange(nullptr);
            Dm->Src2430Measures->SetOnDataChange(nullptr);
        }
        Window.reset();
        Abpm2430Test::TearDown();
    }

    // The frames as the adapter makes them; Hook: the change handlers installed and run once.
    void CreateFrames(bool Hook = true)
    {
        SysDia = new TFra2430ProfileSysDia(Window.get());
        Map = new TFra2430ProfileMap(Window.get());
        PP = new TFra2430ProfilePP(Window.get());
        Statistics = new TFra2430Statistics(Window.get());
        Edit = new TFra2430Edit(Window.get());
        Edit->SetViews(SysDia, Map, PP, Statistics);
        Edit->SetDrawCover(DrawCover);
        Edit->SetDrawLimits(DrawLimits);
        for (QWidget *w : std::initializer_list<QWidget *>{SysDia, Map, PP, Statistics, Edit})
            w->setGeometry(0, 0, 1300, 760);
        Fra2430EditHandle = Edit;
        SetProfileFrames({SysDia, Map, PP});
        Window->show();
        for (TFra2430Profile *f : Frames())
            PostWindowMessage(f, WM_SHOW_ADDITIONAL_SERIES);
        Deliver();
        if (!Hook)
            return;
        QPointer<TFra2430Edit> frame = Edit;
        Dm->Src2430Periods->SetOnDataChange([frame](TFBDataSource *) {
            if (frame)
                frame->PeriodsDataChange();
        });
        Dm->Src2430Measures->SetOnDataChange([frame](TFBDataSource *) {
            if (frame)
                frame->MeasuresDataChange();
        });
        Edit->PeriodsDataChange();
        Edit->MeasuresDataChange();
    }
    QList<TFra2430Profile *> Frames() const { return {SysDia, Map, PP}; }
    QList<QChart *> SixCharts() const
    {
        return {SysDia->UpperChart(), SysDia->LowerChart(), Map->UpperChart(), Map->LowerChart(), PP->UpperChart(),
                PP->LowerChart()};
    }

    // The series of a chart by title (and tag); null when none.
    static QXYSeries *Series(const QChart *Chart, const QString &Title, int Tag = 0)
    {
        for (QAbstractSeries *s : Chart->series())
            if (s->name() == Title && ObjectTag(s) == Tag)
                return qobject_cast<QXYSeries *>(s);
        return nullptr;
    }
    static QList<qreal> Ys(const QXYSeries *S)
    {
        QList<qreal> y;
        for (const QPointF &p : S->points())
            y << p.y();
        return y;
    }
    static QList<QString> Times(const QXYSeries *S)
    {
        QList<QString> t;
        for (const QPointF &p : S->points())
            t << FormatDateTime("yyyy-mm-dd hh:nn", TimeAxisDateTime(p.x()));
        return t;
    }
    // The connectors of a chart (reference: tag -1).
    static TConnectorItem *Connectors(const QChart *Chart, int Tag = 0)
    {
        for (TConnectorItem *c : ChartConnectors(Chart))
            if (ObjectTag(c) == Tag)
                return c;
        return nullptr;
    }
    static QValueAxis *LeftAxis(const QChart *Chart)
    {
        return qobject_cast<QValueAxis *>(Chart->axes(Qt::Vertical).value(0));
    }

    bool DrawCover = true; // the drawing options CreateFrames sets
    bool DrawLimits = true;
    std::unique_ptr<QWidget> Window;
    TFra2430ProfileSysDia *SysDia = nullptr;
    TFra2430ProfileMap *Map = nullptr;
    TFra2430ProfilePP *PP = nullptr;
    TFra2430Statistics *Statistics = nullptr;
    TFra2430Edit *Edit = nullptr;
};

} // namespace Abpm
