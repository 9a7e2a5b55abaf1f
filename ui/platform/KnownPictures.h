#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProxyStyle>
#include <QString>
#include <QStringList>

// Qt reads a picture whose format it must guess by asking every picture plugin in turn, and
// so loads each of them. The program's own pictures have a known format: reading them as that
// format loads no plugin for PNG (built into Qt) and only that format's plugin otherwise. An
// empty format is the file name's suffix ("logo.jpg": jpg). JPEG pictures are decoded by
// libjpeg itself, so the start-up loads no plugin for them either.
QImage ReadKnownPicture(const QString& fileName, QByteArray format = {});

// The picture as a pixmap, read once while the file keeps its size and modification time:
// the program's banner shows in several windows, a first start opens two of them at once.
QPixmap KnownPixmap(const QString& fileName, QByteArray format = {});

// A picture built into the program as its pixels (assets/raw_pictures.cpp), shown without
// decoding anything; null when `resource` is no such picture.
QImage BuiltInPicture(const QString& resource);

// Picture `index` of strips of square pictures built into the program (one resource for each
// size, the pictures side by side), as an icon whose pixels are read when it is first drawn.
QIcon BuiltInStripIcon(const QStringList& strips, int index);

// A JPEG picture as RGB32, decoded by libjpeg; null for what it cannot decode as RGB (Qt's
// reader may still read it) and past 24 million pixels or 16 MB.
QImage DecodeJpegPicture(const QByteArray& jpeg);

// The application's style, with the menu bar's overflow arrows read as the PNG pictures they
// are, and only when first drawn: every menu bar asks for them when it is made, so the base
// style would load all picture plugins before the first window is shown, and a menu bar shows
// them only when its menus do not fit. Everything else is the base style's own.
class KnownPictureStyle : public QProxyStyle
{
public:
    // `baseKey` names the style this one stands on (the application's own style's name).
    explicit KnownPictureStyle(const QString& baseKey);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
