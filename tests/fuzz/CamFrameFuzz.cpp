// Fuzz entry for the reading side of a cam link. The first byte chooses the side; the rest
// is what arrives on the link, read as the line socket hands it on: CR LF lines in pieces of
// at most CamReceiveSize bytes, and behind a line that announces a picture exactly its count
// of raw bytes, then lines again. Every complete picture goes through the bounded decoder.
// A count the receiver refuses ends the link, as it does on a real one.
#include "media/CamFrame.h"
#include "media/CamJpeg.h"
#include "media/CamLink.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto side = static_cast<CamSide>(data[0] % 3);
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    CamPictureReceiver receiver;
    qsizetype pos = 0;
    while (pos < input.size()) {
        if (receiver.Receiving()) {
            const qint64 want = std::min<qint64>(CamReceiveSize, receiver.Missing());
            const qsizetype take = qsizetype(std::min<qint64>(want, input.size() - pos));
            receiver.Append(input.constData() + pos, take);
            pos += take;
            if (receiver.Complete()) {
                receiver.Finish();
                QString error;
                const QImage picture = DecodeCamJpeg(receiver.Picture(), &error);
                if (!picture.isNull() && picture.format() != QImage::Format_RGB32)
                    __builtin_trap();
            }
            continue;
        }
        const qsizetype end = input.indexOf("\r\n", pos);
        if (end < 0)
            break; // no line end yet: the socket waits for more
        const QByteArray piece = input.mid(pos, std::min<qsizetype>(end + 2 - pos, CamReceiveSize));
        pos += piece.size();
        const std::optional<CamLine> line = ReadCamLine(piece, side);
        if (!line)
            continue;
        if (line->code == CAM_VIEW_IMAGE || line->code == CAM_IMAGE) {
            if (receiver.BeginPicture(line->params) != CamPictureReceiver::Start::Ok)
                break;
            if (receiver.Expected() < 1 || receiver.Expected() > MaxCamPictureBytes)
                __builtin_trap();
        } else if (side == CamSide::PrivateServer && line->code == CAM_VIEW_REQUEST) {
            (void)CamViewerNameOf(line->params);
        } else {
            (void)ReadCamCount(line->params);
        }
    }
    return 0;
}
