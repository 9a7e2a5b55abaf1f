#pragma once

#include <QtGlobal>

// The process's open descriptors: every socket, file and loaded module takes one.

// Raises the soft limit on open files to the hard limit, so that the limit a desktop session
// hands down (often 1024) is not what a busy run meets first. The soft limit in force after.
quint64 RaiseOpenFileLimit();
// True when the process cannot open one more descriptor now (its own limit or the system's).
bool OutOfDescriptors();
