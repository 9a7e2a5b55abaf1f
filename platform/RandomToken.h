#pragma once

// A random whole number from 1 to 2^31 - 1 from the system's secure generator: a token that
// a third party cannot guess, sent in decimal where a positive 32-bit integer is expected.
int RandomToken();
