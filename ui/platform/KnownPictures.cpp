#include "ui/platform/KnownPictures.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QStyleOption>

#include <span>

QImage ReadKnownPicture(const QString& fileName, QByteArray format)
{
    if (format.isEmpty())
        format = QFileInfo(fileName).suffix().toLower().toLatin1();
    QImageReader reader(fileName, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

KnownPictureStyle::KnownPictureStyle(const QString& baseKey) : QProxyStyle(baseKey) {}

QIcon KnownPictureStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                      const QWidget* widget) const
{
    // The base style's files for the two arrows, at the sizes it offers.
    const bool rtl =
        (option ? option->direction : QGuiApplication::layoutDirection()) == Qt::RightToLeft;
    static constexpr int horizontal[] = {8, 16, 32}, vertical[] = {5, 10, 20};
    QString prefix;
    const int* sizes = nullptr;
    if (icon == SP_ToolBarHorizontalExtensionButton) {
        prefix = rtl ? QStringLiteral("toolbar-ext-h-rtl-") : QStringLiteral("toolbar-ext-h-");
        sizes = horizontal;
    } else if (icon == SP_ToolBarVerticalExtensionButton) {
        prefix = QStringLiteral("toolbar-ext-v-");
        sizes = vertical;
    } else {
        return QProxyStyle::standardIcon(icon, option, widget);
    }
    QIcon arrows;
    for (const int size : std::span(sizes, 3)) {
        const QImage picture =
            ReadKnownPicture(QStringLiteral(":/qt-project.org/styles/commonstyle/images/") +
                                 prefix + QString::number(size) + QStringLiteral(".png"),
                             "png");
        // Another Qt may keep other files: then the base style answers as it would.
        if (picture.isNull())
            return QProxyStyle::standardIcon(icon, option, widget);
        arrows.addPixmap(QPixmap::fromImage(picture));
    }
    return arrows;
}
