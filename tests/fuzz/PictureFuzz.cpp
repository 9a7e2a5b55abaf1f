// A program picture in JPEG, as the windows' banners read it.
#include "FuzzInput.h"

#include "ui/platform/KnownPictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QImage picture = DecodeJpegPicture(FuzzBytes(data, size));
    if (!picture.isNull()) {
        FUZZ_CHECK(picture.format() == QImage::Format_RGB32);
        FUZZ_CHECK(qint64(picture.width()) * picture.height() <= 24LL * 1000 * 1000);
    }
    return 0;
}
