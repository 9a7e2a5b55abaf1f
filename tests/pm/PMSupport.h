#pragma once

#include "fakes/TwoMemberNet.h"
#include "ui/conversation/PMUnit.h"

#include <QTextCharFormat>

// A member of the test network with its own main window, sending private messages.
using PMMember = NetMember<>;

// The character format that draws the first character of `part` in the view; an invalid
// format when the view does not hold it.
QTextCharFormat FormatOf(const TfrmPM* pm, const QString& part);
// Closes every private message window of the member and waits until they are gone.
void CloseAllPMWindows(TfrmMain& main);
