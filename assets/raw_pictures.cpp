// Writes pictures as the pixels the program shows, so that no window decodes a picture to
// show a built-in one: for each picture "<name>.argb" in the output folder, holding the width
// and the height (32-bit little-endian), then the rows from the top, each pixel a 32-bit
// little-endian premultiplied 0xAARRGGBB.
//   kivrawpictures <output folder> <picture>...

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QTextStream>
#include <QtEndian>

namespace {

void appendWord(QByteArray& bytes, quint32 word)
{
    uchar le[4];
    qToLittleEndian(word, le);
    bytes.append(reinterpret_cast<const char*>(le), 4);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        QTextStream(stderr) << "usage: kivrawpictures <output folder> <picture>...\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    for (int i = 2; i < argc; ++i) {
        const QString source = QString::fromLocal8Bit(argv[i]);
        const QImage picture = QImage(source).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (picture.isNull()) {
            QTextStream(stderr) << "cannot read " << source << '\n';
            return 1;
        }
        QByteArray bytes;
        bytes.reserve(8 + qsizetype(picture.width()) * picture.height() * 4);
        appendWord(bytes, quint32(picture.width()));
        appendWord(bytes, quint32(picture.height()));
        for (int y = 0; y < picture.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(picture.constScanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                appendWord(bytes, row[x]);
        }
        QSaveFile file(out.filePath(QFileInfo(source).completeBaseName() + ".argb"));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.commit()) {
            QTextStream(stderr) << "cannot write " << file.fileName() << '\n';
            return 1;
        }
    }
    return 0;
}
