/*
 * Ties a printout to a layout document. BeginPage settles which layout page stands for the printed
 * page and takes over its paper; DrawPage then paints that page. While it paints, the callbacks
 * hung on the document hand placeholders and areas to the virtual hooks, together with the number
 * of the printed page.
 */
#include "qvu/layout/QvuPrintFormQsf.h"

TPrintoutQsf::TPrintoutQsf() : FGrFile(std::make_unique<TGrFile>())
{
    FGrFile->SetOnReplaceText([this](TGrNode *Node, QString &Text) { DoReplaceText(Node, Text); });
    FGrFile->SetOnReplaceArea([this](TGrNode *Node, QPainter &DC) { DoReplaceArea(Node, DC); });
}

TPrintoutQsf::~TPrintoutQsf() = default;

void TPrintoutQsf::BeginPage(int PageInd1)
{
    if (FGrFile->IsEmpty())
        return;
    // The name used last is offered again, so an InitPage that leaves it alone repeats that layout
    // page.
    QString name = FCurPage ? FCurPage->Name() : static_cast<TGrPage *>(FGrFile->First())->Name();
    InitPage(PageInd1, name);
    FCurPage = FGrFile->PageByName(name);
    if (FCurPage)
        SetPaperSize(FCurPage->PaperWidth(), FCurPage->PaperLength(), FCurPage->Orientation());
}

void TPrintoutQsf::DrawPage(int PageInd1, QPainter &DC)
{
    // Stored before painting, because the callbacks get only a node and read the page number from
    // here.
    FCurPageInd1 = PageInd1;
    if (FCurPage)
        FCurPage->Paint(DC, false);
}

void TPrintoutQsf::InitPage(int PageInd1, QString &PageName) {}

void TPrintoutQsf::ReplaceText(int PageInd1, int ID, QString &Text) {}

void TPrintoutQsf::ReplaceText(int PageInd1, const QString &ID, QString &Text) {}

void TPrintoutQsf::ReplaceArea(int PageInd1, const QString &AreaName, QPainter &DC, int X1, int Y1, int X2, int Y2) {}

void TPrintoutQsf::DoReplaceText(TGrNode *Node, QString &Text)
{
    const int n = Node->PhId();
    if (n > 0)
        ReplaceText(FCurPageInd1, n, Text);
    else
        ReplaceText(FCurPageInd1, Node->ID(), Text);
}

void TPrintoutQsf::DoReplaceArea(TGrNode *Node, QPainter &DC)
{
    ReplaceArea(FCurPageInd1, Node->ID(), DC, Node->X1(), Node->Y1(), Node->X2(), Node->Y2());
}
