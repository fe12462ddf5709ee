#pragma once

// The printout of one ABI measure (TABIMeasPrintout) behind the results frame's print hook
// (AbiMeasPrintoutProc, vitalog/abi/FraMeas.h): print dialog, printing, the preview and
// the PDF file.

// Installs the hook (program start).
void InstallAbiMeasPrintout();
