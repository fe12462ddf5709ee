/*
 * Puts the ABI printout behind the hook AbiMeasPrintoutProc: InstallAbiMeasPrintout stores a
 * function that copies the caller's ids, figure and charts into TABIMeasArgs and returns an
 * adapter, owned by the caller, that forwards to its own TABIMeasPrintout.
 */
#include "vitalog/abi/UntAbiMeasPrint.h"

#include "qvu/layout/QvuFrmPreview.h"
#include "qvu/layout/QvuPrintPdf.h"
#include "vitalog/abi/FraMeas.h"
#include "vitalog/reports/BibAbiPrintouts.h"

namespace {

class TAbiMeasPrintoutPrint : public TAbiMeasPrint
{
public:
    explicit TAbiMeasPrintoutPrint(const TABIMeasArgs &Args) : FPrintout(Args) {}
    int Pages() const override { return FPrintout.Pages(); }
    bool ExecDlgPrint(QWidget *Owner, int SelectionFrom, int SelectionTo) override
    {
        return FPrintout.ExecDlgPrint(Owner, SelectionFrom, SelectionTo);
    }
    bool Print() override { return FPrintout.Print(); }
    void Preview(QWidget *Owner) override { TFrmPreview::Execute(&FPrintout, Owner); }
    bool PrintToPdf(const QString &FileName, QString &Error) override
    {
        // Only an EQvuError becomes a false result with its text in Error; other exceptions reach
        // the caller. The leading :: picks the free function, which this method of the same name
        // would otherwise hide.
        try {
            ::PrintToPdf(FPrintout, FileName, TPdfInfo{});
            return true;
        } catch (const EQvuError &e) {
            Error = e.Message();
            return false;
        }
    }

private:
    TABIMeasPrintout FPrintout;
};

} // namespace

void InstallAbiMeasPrintout()
{
    AbiMeasPrintoutProc = [](const TAbiMeasPrintArgs &A) -> std::unique_ptr<TAbiMeasPrint> {
        TABIMeasArgs args;
        args.PaId = A.PaId;
        args.MeId = A.MeId;
        args.Man = A.Figure;
        args.CrtArmRight = A.CrtArmRight;
        args.CrtArmLeft = A.CrtArmLeft;
        args.CrtLegRight = A.CrtLegRight;
        args.CrtLegLeft = A.CrtLegLeft;
        return std::make_unique<TAbiMeasPrintoutPrint>(args);
    };
}
