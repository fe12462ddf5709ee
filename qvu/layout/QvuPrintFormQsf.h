#pragma once

// The printout whose pages are pages of a layout document: a subclass chooses the layout page
// of each printed page (InitPage), and gets every placeholder text (ReplaceText, by number for
// "#" + a positive number, else by the whole ID) and every named area (ReplaceArea) as the page
// is drawn.

#include "qvu/layout/QvuFormQsf.h"
#include "qvu/layout/QvuPrint.h"

#include <memory>

class TPrintoutQsf : public TPrintout
{
public:
    TPrintoutQsf();
    ~TPrintoutQsf() override;

    // Chooses the layout page (the current one or the first, as InitPage leaves the name) and
    // takes its paper; a name no page has leaves an empty page on the paper so far.
    void BeginPage(int PageInd1) override;
    void DrawPage(int PageInd1, QPainter &DC) override;

    virtual void InitPage(int PageInd1, QString &PageName);
    virtual void ReplaceText(int PageInd1, int ID, QString &Text);
    virtual void ReplaceText(int PageInd1, const QString &ID, QString &Text);
    virtual void ReplaceArea(int PageInd1, const QString &AreaName, QPainter &DC, int X1, int Y1, int X2, int Y2);

    TGrFile &GrFile() { return *FGrFile; }
    const TGrFile &GrFile() const { return *FGrFile; }
    TGrPage *CurPage() const { return FCurPage; }
    void SetCurPage(TGrPage *Value) { FCurPage = Value; }
    // The printout page being drawn.
    int CurPageInd1() const { return FCurPageInd1; }

private:
    void DoReplaceText(TGrNode *Node, QString &Text);
    void DoReplaceArea(TGrNode *Node, QPainter &DC);

    std::unique_ptr<TGrFile> FGrFile;
    TGrPage *FCurPage = nullptr;
    int FCurPageInd1 = 0;
};
