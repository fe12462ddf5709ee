/*
 * Shows the controls of an attribute list in a modal form and takes the entries over once OK has
 * passed the checks. Execute builds the dialog on the caller's list, runs it and, after
 * acceptance, has the list read its values back from the controls. The constructor lays out an
 * empty frame; the first showEvent fills it, fits the window to the contents and loads the values.
 * accept stands between the OK button and QDialog::accept, so a missing or out-of-range entry
 * keeps the form open.
 */
#include "qvu/dbadmin/QvuFrmAttrValues.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/dbadmin/QvuBusoAttributes.h"
#include "qvu/dbadmin/QvuFrmDbConnect.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

TFrmAttributes::TFrmAttributes(QWidget *Owner, TAttrList *List) : QDialog(Owner), FAttrList(List)
{
    InitDbAdminResources();
    setObjectName(QStringLiteral("FrmAttributes"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(568, 565);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setWidget(new QWidget);
    layout->addWidget(ScrollBox, 1);
    PnlBottom = new QFrame(this);
    PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
    PnlBottom->setFixedHeight(48);
    auto *bottom = new QHBoxLayout(PnlBottom);
    bottom->addStretch(1);
    PnlButtons = new QFrame(PnlBottom);
    PnlButtons->setObjectName(QStringLiteral("PnlButtons"));
    PnlButtons->setFixedWidth(199);
    auto *buttons = new QHBoxLayout(PnlButtons);
    BtnOK = new QPushButton(PnlButtons);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(PnlButtons);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    bottom->addWidget(PnlButtons);
    layout->addWidget(PnlBottom);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmAttributes::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    siLang = new TSiLang(QStringLiteral(":/qvu/dbadmin/lang/FrmAttributes.lang"), DmLangQvu()->LangDisp(), this);
}

bool TFrmAttributes::Execute(QWidget *Owner, const QString &Title, TAttrList *List)
{
    std::unique_ptr<TFrmAttributes> form(new TFrmAttributes(Owner, List));
    form->setWindowTitle(Title);
    if (form->exec() != QDialog::Accepted)
        return false;
    // The form still exists here, so its controls can be read; it is freed on return. Cancel
    // leaves before this call.
    List->GetValues();
    return true;
}

void TFrmAttributes::showEvent(QShowEvent *Event)
{
    // A show event can come more than once; the flag keeps the controls from being made twice and
    // entries from being overwritten.
    if (!FControlsMade) {
        FControlsMade = true;
        QWidget *inner = ScrollBox->widget();
        const QFontMetrics metrics(font());
        int y = 12, right = 0;
        FAttrList->MakeControls(inner, metrics, {}, alyLabelLeftFieldRight, 12, FAttrList->MaxLabelWidth(metrics) + 24, y, right);
        // The scroll area does not resize its widget, so the size comes from y and right as
        // MakeControls leaves them.
        inner->resize(right + 12, y);
        const QRect screen = (QGuiApplication::screenAt(pos()) ? QGuiApplication::screenAt(pos()) : QGuiApplication::primaryScreen())->availableGeometry();
        const int border = frameGeometry().width() - width();
        // Height changes by the difference between contents and scroll box: window 565, box 510,
        // contents 300 give 565 + 300 - 510 = 355. The screen less 100 pixels is the upper limit.
        const int height = qMin(this->height() + y - ScrollBox->height(), screen.height() - 100);
        const int width = qMin(qMax(PnlButtons->width(), border + right + 12), screen.width() - 100);
        resize(width, height);
        FAttrList->SetValues();
    }
    QDialog::showEvent(Event);
}

void TFrmAttributes::accept()
{
    auto text = [this](const char *Id) { return siLang->GetTextOrDefault(QString::fromLatin1(Id)); };
    if (TAttrControl *c = FAttrList->FirstRequiredMissing()) {
        MsgBox2(text("IDS_0"), FillPlaceholders(text("IDS_1"), {c->Attr().Name}), QString(), MB_ICONWARNING, this);
        return;
    }
    // Ranges are looked at after the required entries, and one message names the first offender.
    if (TAttrControl *c = FAttrList->FirstMinMaxViolation()) {
        const TFormatSettings &fs = FormatSettings();
        MsgBox2(text("IDS_0"),
                FillPlaceholders(text("IDS_3"), {c->Attr().Name,
                                                 FloatToStrTrim(c->Attr().MinValue, 5, fs.DecimalSeparator, fs.ThousandSeparator),
                                                 FloatToStrTrim(c->Attr().MaxValue, 5, fs.DecimalSeparator, fs.ThousandSeparator)}),
                QString(), MB_ICONWARNING, this);
        return;
    }
    QDialog::accept();
}
