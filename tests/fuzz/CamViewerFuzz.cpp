// A cam viewer's state machine against a cam source on a real loopback link: the input is
// what the source sends (greeting, grant, pictures with their counts, skips, pauses, anything
// else), then it closes. Checked: the viewer writes nothing but whole frames, one view
// request naming itself and the owner for each greeting and picture requests; it shows no
// more pictures than were announced, each within the cam's limits; a count it cannot take
// ends the link; and once the link has closed it shows no picture and does not close again.
#include "FuzzLink.h"

#include "core/MemberContext.h"
#include "media/CamFrame.h"
#include "media/CamPipeline.h"
#include "media/CamViewer.h"

#include <QImage>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApp();
    MemberContext ctx;
    CamViewerLink viewer(ctx, (size & 1) ? CamViewerKind::InChat : CamViewerKind::Window);
    int shown = 0;
    bool closed = false;
    QObject::connect(&viewer, &CamViewerLink::pictureShown, [&](const QImage& picture) {
        FUZZ_CHECK(!closed);
        FUZZ_CHECK(!picture.isNull() && picture.width() <= MaxCamPictureSide &&
                   picture.height() <= MaxCamPictureSide);
        ++shown;
    });
    QObject::connect(&viewer, &CamViewerLink::linkClosed, [&] {
        FUZZ_CHECK(!closed);
        closed = true;
    });

    FuzzFar source;
    viewer.StartViewing(QStringLiteral("me"), QStringLiteral("owner"), QStringLiteral("127.0.0.1"),
                        FuzzFar::ListenPort());
    FUZZ_CHECK(source.Accept());
    const QByteArray input = FuzzBytes(data, size);
    source.Send(input);
    source.EndSending();
    FuzzSpin([&] { return closed; });
    source.WaitClosed();

    const QByteArray request = BuildCamFrame(CAM_VIEW_REQUEST, QStringLiteral("me{p}owner{p}"));
    const QByteArray next = BuildCamFrame(CAM_NEXT_IMAGE);
    for (const QByteArray& line : FuzzLines(source.Received()))
        FUZZ_CHECK(line == request || line == next);
    FUZZ_CHECK(shown <= input.count("2104"));
    FUZZ_CHECK(viewer.Socket().state() == LineSocket::State::Closed);
    FuzzSettle();
    return 0;
}
