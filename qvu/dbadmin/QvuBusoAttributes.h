#pragma once

// The generic editor of typed values ("attributes"): each attribute gets a caption label and
// one or two input controls made at run time, bound either to a variant of the caller or to a
// business object's attribute value. The list lays the controls out, loads and checks the
// values and writes them back.

#include "qvu/core/QvuLinkList.h"
#include "qvu/dbadmin/QvuBuso.h"

#include <QFontMetrics>
#include <QString>
#include <QVariant>

#include <functional>

class QLabel;
class QWidget;

enum TAttrDataType {
    adNone, adString, adMemo, adBigMemo, adInteger, adDecimal, adDate, adTime, adDateTime, adBoolean, adSelection,
    adCombobox, adHeadline,
};
enum TAttrLayout { alyLabelLeftFieldRight, alyLabelOverField };

struct TAttr
{
    QString Name;
    TAttrDataType DataType = adNone;
    QString Identifier;
    int MaxLength = 0;
    int Rows = 4;
    double MaxValue = 0;
    double MinValue = 0;
    int Decimals = 0;
    bool IsRequired = false;
    QString SelectionValues; // one choice per line, CR LF between
    QString DefaultValue;
    QString Description;
    QString Data;
};
// Clears every field and sets Rows to 4.
void InitAttr(TAttr &Attr);
// The value kind of an attribute kind (for business objects).
TAttrValType AttrValTypeOf(TAttrDataType Type);

using TAttrChangeEvent = std::function<void(QObject *Sender)>;

class TAttrControl : public TListNode
{
public:
    explicit TAttrControl(const TAttr &Attr) : FAttr(Attr) {}

    const TAttr &Attr() const { return FAttr; }
    TAttr &Attr() { return FAttr; }
    QLabel *CtrlLabel() const { return FCtrlLabel; }
    QLabel *CtrlLabel2() const { return FCtrlLabel2; }
    QWidget *CtrlField() const { return FCtrlField; }
    QWidget *CtrlField2() const { return FCtrlField2; }

    virtual void ControlChanged(QObject *Sender);
    virtual void GetValue() = 0;
    virtual void SetValue() = 0;

    // Makes the controls at (XLabel / XField, Y); Y moves below them, Right grows.
    void MakeControls(QWidget *Parent, const QFontMetrics &Metrics, const TAttrChangeEvent &OnChange, TAttrLayout Layout,
                      int XLabel, int XField, int &Y, int &Right);
    int LabelWidth(const QFontMetrics &Metrics) const;
    int ControlBottom() const;
    void EnableControls(bool Enable);
    bool IsEmpty() const;
    bool RequiredMissing() const { return FAttr.IsRequired && IsEmpty(); }
    bool MinMaxViolation() const;
    void SetFocus();

protected:
    TAttr FAttr;
    QLabel *FCtrlLabel = nullptr;
    QLabel *FCtrlLabel2 = nullptr;
    QWidget *FCtrlField = nullptr;
    QWidget *FCtrlField2 = nullptr;
    TAttrChangeEvent FOnChange;
};

class TVariantAttrControl : public TAttrControl
{
public:
    TVariantAttrControl(const TAttr &Attr, QVariant *Value) : TAttrControl(Attr), FValue(Value) {}
    void GetValue() override;
    void SetValue() override;

private:
    QVariant *FValue;
};

class TBusoAttrControl : public TAttrControl
{
public:
    TBusoAttrControl(const TAttr &Attr, TBusoBaseObject *Value) : TAttrControl(Attr), FValue(Value) {}
    ~TBusoAttrControl() override;
    void GetValue() override;
    void SetValue() override;

private:
    TBusoBaseObject *FAttrDef = nullptr;
    TBusoBaseObject *FValue;
};

class TAttrList : public TLinkList
{
public:
    TAttrControl *AddVariantField(const TAttr &Attr, QVariant *Value);
    // AttrDef is not kept (nothing in the system passes one).
    TAttrControl *AddBusoField(const TAttr &Attr, TBusoBaseObject *AttrDef, TBusoBaseObject *Value);
    int MaxLabelWidth(const QFontMetrics &Metrics) const;
    void MakeControls(QWidget *Parent, const QFontMetrics &Metrics, const TAttrChangeEvent &OnChange, TAttrLayout Layout,
                      int XLabel, int XField, int &Y, int &Right);
    void SetValues();
    void GetValues();
    void EnableControls(bool Enable);
    // Every attribute not required; selections get an empty first choice. Call before MakeControls.
    void AllowEmptyFields();
    TAttrControl *FirstRequiredMissing() const;
    TAttrControl *FirstMinMaxViolation() const;
    TAttrControl *FindField(const QString &Identifier) const;
};
