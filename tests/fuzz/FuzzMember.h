#pragma once

// One member for a target that runs a window or a session: every seam faked as the tests fake
// them, no folders (a target makes none per input). Not copyable: `ctx` points into the object.

#include "core/MemberContext.h"
#include "fakes/PromptsScripted.h"
#include "fakes/ProtectorFake.h"
#include "fakes/RegistryMemory.h"
#include "fakes/ShellRecorder.h"
#include "fakes/SoundsRecorder.h"

struct FuzzMember
{
    FuzzMember()
    {
        ctx.registry = &registry;
        ctx.protector = &protector;
        ctx.shell = &shell;
        ctx.prompts = &prompts;
        ctx.sounds = &sounds;
    }
    FuzzMember(const FuzzMember&) = delete;
    FuzzMember& operator=(const FuzzMember&) = delete;

    RegistryMemory registry;
    ProtectorFake protector;
    ShellRecorder shell;
    PromptsScripted prompts;
    SoundsRecorder sounds;
    MemberContext ctx;
};
