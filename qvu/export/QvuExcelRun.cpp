/*
 * Runs an export's work and turns its known exceptions into a message box and a result; other
 * exceptions pass through to the caller.
 */
#include "qvu/export/QvuExcelRun.h"

#include "qvu/ui/QvuMisc.h"

bool RunExcelExport(TExcelWrapper &Excel, QWidget *Owner, const std::function<void()> &Work,
                    const std::function<QString(TExcelError)> &ErrorMessage)
{
    QString failure;
    try {
        Work();
        return true;
    } catch (const EWorkbookNotOpenedError &e) {
        MsgBox(e.Message(), MB_ICONINFORMATION, Owner);
        // Returns here, so the Quit below is not reached.
        return true;
    } catch (const EExcelWrapperError &e) {
        failure = ErrorMessage(e.ExcelError());
    } catch (const EQvuError &e) {
        failure = e.Message();
    }
    Excel.Quit(true);
    MsgBox(failure, MB_ICONWARNING, Owner);
    return false;
}
