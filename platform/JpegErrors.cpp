/*
 * Fills libjpeg's standard error manager, then overrides its fatal handler to format the message
 * into the buffer and longjmp back, and makes output messages do nothing.
 */
#include "platform/JpegErrors.h"

namespace {

void onError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr) {}

} // namespace

jpeg_error_mgr* InitJpegErrors(JpegErrorManager* err)
{
    jpeg_error_mgr* pub = jpeg_std_error(&err->pub);
    err->pub.error_exit = onError;
    err->pub.output_message = onMessage;
    err->message[0] = '\0';
    return pub;
}

void SetJpegError(QString* error, const char* text)
{
    if (error)
        *error = QString::fromLocal8Bit(text);
}
