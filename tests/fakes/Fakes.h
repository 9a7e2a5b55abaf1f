#pragma once

// The platform fakes every test can use; include one or all of them.
//
//   RegistryMemory   Registry in memory, same key/name rules as the real store; failWrites.
//   ProtectorFake    Protector that tags and reverses text (no crypto); rejects foreign blobs.
//   ShellRecorder    Shell that records every call and answers `result`.
//   PromptsScripted  Prompts answered from queues; records every prompt; never blocks.
//   SoundsRecorder   Sounds that records plays and beeps.
//   TestMember       A MemberContext wired to all of the above, with temp program/data dirs.
//   TestMain.h       KIV_TEST_MAIN(QCoreApplication) / KIV_TEST_MAIN(QApplication).

#include "fakes/PromptsScripted.h"
#include "fakes/ProtectorFake.h"
#include "fakes/RegistryMemory.h"
#include "fakes/ShellRecorder.h"
#include "fakes/SoundsRecorder.h"
#include "fakes/TestMember.h"
