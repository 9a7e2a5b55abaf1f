#pragma once

#include <QtGlobal>

// A TCP port that nothing listens on, for a test that listens on it later or wants its
// connections refused. It is taken from below the kernel's range of ephemeral ports: a port
// that listen(0) returned and the probe closed could be given to a connection or a listener
// of another test before this one used it, which refused it with "Address already in use".
quint16 FreePort();
