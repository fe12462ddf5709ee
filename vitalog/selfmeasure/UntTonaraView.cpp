#include "vitalog/selfmeasure/UntTonaraView.h"

#include "vitalog/selfmeasure/FraTonProfiles.h"

#include <QChart>

TTonaraView::TTonaraView(TFraTonProfileSysDia *SysDia, TFraTonProfileMap *Map, TFraTonProfilePP *PP)
    : FSysDia(SysDia), FMap(Map), FPP(PP)
{
}

QList<TFraTonProfile *> TTonaraView::Frames() const
{
    QList<TFraTonProfile *> frames;
    for (TFraTonProfile *frame : {static_cast<TFraTonProfile *>(FSysDia.data()), static_cast<TFraTonProfile *>(FMap.data()),
                                  static_cast<TFraTonProfile *>(FPP.data())})
        if (frame)
            frames << frame;
    return frames;
}

QList<QChart *> TTonaraView::Charts() const
{
    QList<QChart *> charts;
    for (TFraTonProfile *frame : Frames())
        charts << frame->UpperChart() << frame->LowerChart();
    return charts;
}

// Placeholder bodies: the drawing is being written in its own change.
void TTonaraView::Clear() {}
void TTonaraView::Draw(const TTonaraDrawArgs &Args) { (void)Args; }
void TTonaraView::SetPulseAxis(TAdditionalSeries Series) { (void)Series; }
void TTonaraView::SetTimeAxes(const TTonaraDrawArgs &Args) { (void)Args; }
void TTonaraView::DrawLimitLines(const TTonaraDrawArgs &Args) { (void)Args; }
void TTonaraView::SetValueAxes() {}
void TTonaraView::SetAdditionalSeries(TAdditionalSeries Series) { (void)Series; }
void TTonaraView::AlignTimeAxes(QChart *Chart) { (void)Chart; }
void TTonaraView::MoveLowerSeries(QChart *Chart) { (void)Chart; }
QList<QAbstractSeries *> TTonaraView::SharedSeries() const { return {}; }
