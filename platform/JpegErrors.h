#pragma once

#include <QString>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

// libjpeg's default error handler ends the process; this one keeps the library's message and
// jumps back to the caller's setjmp on `jump`. Between that setjmp and the library calls only
// plain C data may live, so that the jump skips no destructor.
struct JpegErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Sets `err` up with an empty message: errors jump, warnings about damaged data (which still
// give a picture) are not printed. Returns what a codec's `err` takes.
jpeg_error_mgr* InitJpegErrors(JpegErrorManager* err);

// The text into `error` when the caller asked for one.
void SetJpegError(QString* error, const char* text);
