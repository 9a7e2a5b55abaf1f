// INI documents (the friends list, the themes file): read, queried, changed and written back.
#include "FuzzInput.h"

#include "core/IniDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    const QStringList lines = ReadTextLines(bytes);
    IniDocument doc = IniDocument::fromText(lines.join(u'\n'));
    const QStringList sections = doc.sections();
    for (const QString& section : sections) {
        FUZZ_CHECK(doc.sectionExists(section));
        FUZZ_CHECK(doc.keyCount(section) >= 0);
        (void)doc.readString(section, QStringLiteral("Rated"));
        (void)doc.readInteger(section, QStringLiteral("Gender"), -1);
        (void)doc.readBool(section, QStringLiteral("BgMode"), false);
    }
    // What is written reads back, and the document survives its own bytes.
    if (doc.writeString(QStringLiteral("Fuzz"), QStringLiteral("Key"), QStringLiteral("v")))
        FUZZ_CHECK(doc.readString(QStringLiteral("Fuzz"), QStringLiteral("Key")) == "v");
    // A friend's name that a section can hold is a friend again once the file is read back.
    const QString name = lines.value(0);
    if (IniDocument::sectionNameFits(name)) {
        FUZZ_CHECK(doc.writeString(name, QStringLiteral("Rated"), QString()));
        const IniDocument back = IniDocument::fromText(ReadTextLines(doc.toBytes()).join(u'\n'));
        FUZZ_CHECK(back.keyCount(name) > 0);
        FUZZ_CHECK(back.sections().contains(name, Qt::CaseInsensitive));
    }
    const IniDocument again = IniDocument::fromText(ReadTextLines(doc.toBytes()).join(u'\n'));
    FUZZ_CHECK(again.sections().size() <= doc.sections().size());
    if (!sections.isEmpty())
        doc.eraseSection(sections.first());
    return 0;
}
