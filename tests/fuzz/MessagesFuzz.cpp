// Whole numbers and the parameter readers of messages, sounds and peer chat commands.
#include "FuzzInput.h"

#include "core/MessageParams.h"
#include "core/PeerChatLink.h"
#include "core/PrivateMessages.h"
#include "core/WholeNumber.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FuzzText(data, size);
    // A number read either way must read back unchanged from its decimal spelling without the hex
    // reading.
    for (const bool hex : {false, true}) {
        if (const auto n = ReadWholeNumber(text, hex))
            FUZZ_CHECK(ReadWholeNumber(QString::number(*n), false) == n);
    }
    (void)ReadParams(text);
    // Reading may keep a "{c}" already typed, but may never produce one from text that held none.
    if (const auto message = ReadTextMessage(text))
        FUZZ_CHECK(!message->text.contains(QStringLiteral("{c}")) || text.contains("{c}"));
    // Each code's sender is read from the same text, to reach every branch of the reader.
    for (const int code : {1051, 1054})
        (void)PM::UserOf(code, text);
    (void)ReadSoundMessage(text);
    for (const int code : {1052, 1056, 1058, 9999})
        (void)PM::UserOf(code, text);
    (void)PChat::ReadVoiceInvitation(text);
    return 0;
}
