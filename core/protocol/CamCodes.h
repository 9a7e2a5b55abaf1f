#pragma once

#include <QtGlobal>

// The codes of the cam links, each written once: between a publisher and the cam server
// (2000 to 2006) and between a viewer and a cam source (2100 to 2106). The client's cam
// links and the test network's cam server take their vocabulary from this table.
//   X(name, number) /* from → to: parameter text */
#define KIV_CAM_CODES(X)                                                                           \
    X(CAM_HELLO, 2000)            /* source → the side that connected */                         \
    X(CAM_PUBLISH, 2001)          /* publisher → cam server: own name{p} */                      \
    X(CAM_VIEWERS, 2002)          /* cam server → publisher: viewer count */                     \
    X(CAM_IMAGE, 2003)            /* publisher → cam server: byte count, picture follows */      \
    X(CAM_PAUSED, 2004)           /* publisher → cam server */                                   \
    X(CAM_NO_VIEWERS, 2005)       /* cam server → publisher */                                   \
    X(CAM_NO_IMAGE, 2006)         /* publisher → cam server */                                   \
    X(CAM_VIEW_REQUEST, 2100)     /* viewer → source: own name{p}owner{p} */                     \
    X(CAM_VIEW_GRANTED, 2101)     /* source → viewer */                                          \
    X(CAM_NOT_BROADCASTING, 2102) /* cam server → viewer */                                      \
    X(CAM_NEXT_IMAGE, 2103)       /* viewer → source */                                          \
    X(CAM_VIEW_IMAGE, 2104)       /* source → viewer: byte count, picture follows */             \
    X(CAM_VIEW_PAUSED, 2105)      /* source → viewer */                                          \
    X(CAM_VIEW_SKIPPED, 2106)     /* source → viewer */

enum CamCode : int
{
#define KIV_CAM_CODE_NAME(name, number) name = number,
    KIV_CAM_CODES(KIV_CAM_CODE_NAME)
#undef KIV_CAM_CODE_NAME
};

// Largest picture a cam link carries: 4 MiB. A larger count ends the link.
constexpr qint64 MaxCamPictureBytes = 4 * 1024 * 1024;
