#pragma once

// The enlarged oscillation profile of one cuff of an ABI measure: the bars over the time
// ("Pulse level / time") and over the cuff pressure ("Pulse level / cuff pressure", pressure
// axis falling to the right). Ctrl+F1 opens the cuff's raw data; Escape closes.

#include <QDialog>

#include <memory>

class QAction;
class QChartView;
class QTabWidget;
class TOszBars;
class TOszProfile;
class TSiLang;

class TFrmZoom : public QDialog
{
    Q_OBJECT
public:
    // Creates, fills, shows modally and frees the dialog; its modal result.
    static int Execute(QWidget *Owner, TOszProfile *AProfile);

    TFrmZoom(QWidget *Owner, TOszProfile *AProfile);
    ~TFrmZoom() override;
    // Titles and bars from the profile.
    void SetControls();
    void ActRawDataExecute();

    QTabWidget *PgcZoom;
    QWidget *TabSheet1, *TabSheet2;
    QChartView *CrtProfile, *CrtAbsolute;
    QAction *ActRawData;
    TOszBars *Bars() const { return FBars.get(); }
    TOszBars *BarAbs() const { return FBarAbs.get(); }

private:
    void UpdateTexts();

    TOszProfile *FProfile; // not owned
    std::unique_ptr<TOszBars> FBars;
    std::unique_ptr<TOszBars> FBarAbs;
    TSiLang *siLang;
};
