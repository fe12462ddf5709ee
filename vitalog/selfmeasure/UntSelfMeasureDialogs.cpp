/*
 * Provides the text tables and the weight row that the dialogs of this folder build on.
 * NewSelfMeasureDialogLang registers the embedded resources before it opens a table by the
 * dialog's name. TFrmWeightBase adds the weight field to the entry form, either for typing or for
 * display.
 */
#include "vitalog/selfmeasure/UntSelfMeasureDialogs.h"

#include "qvu/ui/QvuCmpStandard.h"
#include "vitalog/core/UntDialogs.h"

#include <QGridLayout>
#include <QLabel>

// The resources of this folder's dialog tables (outside any namespace).
static void InitSelfMeasureDialogResources()
{
    // The static initializer runs the registration once, however many dialogs ask for their texts.
    static const bool done = [] {
        Q_INIT_RESOURCE(vitalog_selfmeasure_dialogs);
        return true;
    }();
    Q_UNUSED(done);
}

TSiLang *NewSelfMeasureDialogLang(const QString &Name, QObject *Owner)
{
    InitSelfMeasureDialogResources();
    return NewProgramLang(QStringLiteral(":/vitalog/selfmeasure/lang/") + Name + QStringLiteral(".lang"), Owner);
}

TFrmWeightBase::TFrmWeightBase(QWidget *Owner, const char *Name, bool Editable) : TFrmEntryBase(Owner, Name)
{
    LblWeight = NewLabel("LblWeight");
    EdtWeight = new TQxcDecimalEdit(this);
    EdtWeight->setObjectName(QStringLiteral("EdtWeight"));
    EdtWeight->SetDecimals(1);
    EdtWeight->SetTrailingZeros(true);
    EdtWeight->SetNegativeAllowed(false);
    EdtWeight->SetDecimalSeparator(dsFromLocale);
    EdtWeight->setMaxLength(12);
    EdtWeight->setAlignment(Qt::AlignRight);
    if (!Editable) {
        // A stored weight of zero has to appear as a number here, not as a blank field.
        EdtWeight->SetEmptyOnZero(false);
        ShowOnly(EdtWeight);
    }
    LblWeightUnit = NewLabel("LblWeightUnit");
    LblWeightUnit->setText(QStringLiteral("kg"));
    AddField(1, 0, LblWeight, EdtWeight);
    Fields->addWidget(LblWeightUnit, 1, 2);
}
