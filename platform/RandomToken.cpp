#include "platform/RandomToken.h"

#include <sodium.h>

#include <cstdlib>

int RandomToken()
{
    // Without a working generator no token may be handed out at all.
    if (sodium_init() < 0)
        std::abort();
    return int(randombytes_uniform(0x7FFFFFFFu)) + 1;
}
