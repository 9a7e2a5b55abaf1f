#pragma once

#include "core/MemberContext.h"
#include "fakes/PromptsScripted.h"
#include "fakes/ProtectorFake.h"
#include "fakes/RegistryMemory.h"
#include "fakes/ShellRecorder.h"
#include "fakes/SoundsRecorder.h"

#include <QTemporaryDir>

// One member for a test: every seam faked, an empty program folder and data folder in a
// temporary directory removed at the end. Not copyable: `ctx` points into the object.
//   TestMember m;
//   TReg reg(m.ctx);
//   m.ctx.programDir = TestMember::realProgramDir(); // when the built assets are needed
struct TestMember
{
    TestMember();
    TestMember(const TestMember&) = delete;
    TestMember& operator=(const TestMember&) = delete;

    // The built program folder (KIV_PROGRAM_DIR, set by CTest) ending in '/'; empty if unset.
    static QString realProgramDir();

    // Stores a logon for the test network on 127.0.0.1 at `serverPort`, with a listen port of
    // "0" so that members in one process never collide.
    void storeLogon(const QString& user, const QString& password, const QString& code,
                    quint16 serverPort, int rating = 0, int gender = 0);

    QTemporaryDir dir;
    RegistryMemory registry;
    ProtectorFake protector;
    ShellRecorder shell;
    PromptsScripted prompts;
    SoundsRecorder sounds;
    MemberContext ctx; // programDir = <dir>/program/, dataDir = <dir>/data/, both made
};
