#pragma once

// The text tables of the recorder's windows and commands in this folder (read-out, programming
// dialog, after-transfer dialog, activity window), and the centring those windows share.

#include <QString>

class QObject;
class QWidget;
class TSiLang;

// The table ":/vitalog/abpm/lang/<Name>.lang", linked to the program's dispatcher.
TSiLang *New2430Lang(const QString &Name, QObject *Owner);
// Moves Window to the centre of Owner (of the screen without one).
void CentreOn(QWidget *Window, QWidget *Owner);
