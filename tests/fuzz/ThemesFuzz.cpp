// The themes file "themes.kiv": every theme read from it as a window applies it.
#include "FuzzInput.h"

#include "conversation/ConversationLooks.h"
#include "core/IniDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const IniDocument themes =
        IniDocument::fromText(ReadTextLines(FuzzBytes(data, size)).join(u'\n'));
    for (int number = -1; number <= ThemeCount + 1; ++number) {
        const Theme theme = ReadTheme(themes, number);
        (void)CustomPictureKind(theme.bgImg);
        (void)ThemeCaption(number);
    }
    return 0;
}
