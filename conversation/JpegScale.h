#pragma once

#include <QByteArray>
#include <QString>

// Scaled JPEG decoding of a custom background picture: the library decodes at 1/2, 1/4 or
// 1/8 of the size directly, so a large picture is never decoded in full and then shrunk.

// Pixels as rows of R, G, B bytes, no padding: width * height * 3 bytes.
struct RgbImage
{
    int width = 0;
    int height = 0;
    QByteArray rgb;

    bool isNull() const { return width <= 0 || height <= 0; }
};

// The scale for a picture `pictureHeight` high in a view `viewHeight` high, divisions
// truncated: not above the view 1; else half below it 2; else a quarter below it 4; else 8.
int JpegScaleDenominator(int pictureHeight, int viewHeight);

// The size in the JPEG header; false when the data is not a JPEG picture.
bool ReadJpegSize(const QByteArray& jpeg, int* width, int* height);

// Decodes at 1/denominator (1, 2, 4 or 8; other values are refused). A null image, with the
// library's message in *error when given, for data that is not a readable JPEG picture or
// one too large to decode.
RgbImage DecodeJpegScaled(const QByteArray& jpeg, int denominator, QString* error = nullptr);

// Reads the file, picks the scale for the view's height and decodes.
RgbImage DecodeJpegForView(const QString& fileName, int viewHeight, QString* error = nullptr);
