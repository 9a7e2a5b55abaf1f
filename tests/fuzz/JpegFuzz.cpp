// A background picture chosen from a file: its header, then the scaled decoding. The first
// byte picks the scale.
#include "FuzzInput.h"

#include "conversation/JpegScale.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int denominator = 1 << (data[0] % 4);
    const QByteArray jpeg = FuzzBytes(data + 1, size - 1);
    int width = 0, height = 0;
    (void)ReadJpegSize(jpeg, &width, &height);
    QString error;
    const RgbImage image = DecodeJpegScaled(jpeg, denominator, &error);
    if (!image.isNull())
        FUZZ_CHECK(image.rgb.size() == qsizetype(image.width) * image.height * 3);
    return 0;
}
