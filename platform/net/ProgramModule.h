#pragma once

#include <QString>

#include <functional>

class QObject;

// The modules the programs load on first use live in the folder "plugins" beside the program's
// shared libraries, this one among them. The file of the module with that name.
QString ProgramModuleFile(const QString& fileName);

// Loads the module and answers its plugin instance, which has the interface `iid`; the module is
// never unloaded, since what it made may live until the program's last static destructor.
// nullptr when it is missing, does not load or lacks the interface, with the reason in `error`
// and on stderr, after `missing` (what the program goes without). `retry` is set when it
// failed for want of a descriptor, which a later attempt may have.
QObject* LoadProgramModule(const QString& fileName, const char* iid, const QString& missing,
                           QString* error, bool* retry = nullptr);

// Where a module that does not load is reported besides stderr: the program's error log.
void SetProgramModuleLog(std::function<void(const QString&)> log);
