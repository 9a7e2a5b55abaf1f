// Invitations and requests through the server: the first byte picks the command.
#include "FuzzInput.h"

#include "core/Invitations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const int codes[] = {1061, 1063, 1065, 1067, 1071, 1081, 1003, 9999};
    // The first byte, taken modulo 8, picks the code, so a first byte of 9 picks 1063; the rest of
    // the input is the parameter text.
    const int code = codes[data[0] % 8];
    const QString params = FuzzText(data + 1, size - 1);
    // Any request parsed, whatever the code, must carry a kind inside the request range.
    if (const auto request = ParseIncomingRequest(code, params)) {
        FUZZ_CHECK(request->kind >= rkChatInvitation && request->kind <= rkPublicCamInvitation);
        (void)UserProfileUrl(request->user);
    }
    (void)ParseCamViewGranted(params);
    return 0;
}
