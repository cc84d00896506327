/*
 * Loads the Quicksand faces from the resources and hands out fonts of that one family. Each file
 * passes through joinFamily() in memory before Qt registers it, because Qt groups faces by the
 * family name stored inside them. font() triggers the loading itself, so callers need no set-up
 * call.
 */
#include "shared/zumbel_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QtEndian>

namespace zumbel {

namespace {

// Shortens every family-name record (name id 1) that starts with "Quicksand"
// to that word, so "Quicksand Light" and "Quicksand Medium" join the family.
// The strings stay where they are; only their lengths change.
QByteArray joinFamily(QByteArray data)
{
    // Both readers go through data on each call, so they stay valid when the write below detaches
    // the array.
    auto u16 = [&](int at) { return qFromBigEndian<quint16>(reinterpret_cast<const uchar *>(data.constData()) + at); };
    auto u32 = [&](int at) { return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(data.constData()) + at); };
    if (data.size() < 12)
        return data;
    const int tables = u16(4);
    int nameOffset = -1;
    // Table records are 16 bytes each and start at byte 12; the bound keeps a truncated file from
    // being read past its end.
    for (int i = 0; i < tables && 12 + i * 16 + 16 <= data.size(); ++i) {
        const int rec = 12 + i * 16;
        if (data.mid(rec, 4) == "name")
            nameOffset = int(u32(rec + 8));
    }
    if (nameOffset < 0 || nameOffset + 6 > data.size())
        return data;
    const int count = u16(nameOffset + 2);
    const int strings = nameOffset + u16(nameOffset + 4);
    for (int i = 0; i < count; ++i) {
        const int rec = nameOffset + 6 + i * 12;
        if (rec + 12 > data.size())
            break;
        const int platform = u16(rec);
        const int nameId = u16(rec + 6);
        const int length = u16(rec + 8);
        const int offset = u16(rec + 10);
        // Offsets in a name record count from the start of the string area, not of the file.
        if (nameId != 1 || strings + offset + length > data.size())
            continue;
        // These platforms store names as UTF-16 big-endian, so the nine letters take 18 bytes. The
        // explicit length is needed because the literal contains zero bytes.
        const bool wide = platform == 0 || platform == 3;
        const QByteArray raw = data.mid(strings + offset, length);
        const QByteArray wanted = wide ? QByteArray("\0Q\0u\0i\0c\0k\0s\0a\0n\0d", 18) : QByteArray("Quicksand");
        // "Quicksand Light" in UTF-16 goes from length 30 to 18. A name that is already just the
        // family is left alone.
        if (raw.startsWith(wanted) && raw.size() > wanted.size())
            qToBigEndian<quint16>(quint16(wanted.size()), reinterpret_cast<uchar *>(data.data()) + rec + 8);
    }
    return data;
}

} // namespace

bool ZumbelFonts::ensureLoaded()
{
    // -1 means not tried yet; afterwards it is the number of faces registered. A first attempt
    // that loads none leaves 0 and is not repeated.
    static int loaded = -1;
    if (loaded >= 0)
        return loaded > 0;
    loaded = 0;
    for (const char *face :
         {"Quicksand-Light.ttf", "Quicksand-Regular.ttf", "Quicksand-Medium.ttf", "Quicksand-Bold.ttf"}) {
        QFile file(QStringLiteral(":/zumbel/fonts/") + QLatin1String(face));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (QFontDatabase::addApplicationFontFromData(joinFamily(file.readAll())) >= 0)
            ++loaded;
    }
    // Emoji the family lacks are drawn from the colour emoji font before the
    // system's fallback, which may hand them to a monochrome outline font.
    const QString emoji = emojiFamily();
    if (!QFont::substitutes(family()).contains(emoji))
        QFont::insertSubstitution(family(), emoji);
    return loaded > 0;
}

QString ZumbelFonts::emojiFamily()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Segoe UI Emoji");
#else
    return QStringLiteral("Noto Color Emoji");
#endif
}

// The limits lie halfway between 300, 400 and 500. Everything above 550 becomes Bold, so 600 and
// 800 look the same.
QFont::Weight ZumbelFonts::drawnWeight(int cssWeight)
{
    if (cssWeight <= 350)
        return QFont::Light;
    if (cssWeight <= 450)
        return QFont::Normal;
    if (cssWeight <= 550)
        return QFont::Medium;
    return QFont::Bold;
}

QFont ZumbelFonts::font(int pixelSize, int cssWeight)
{
    ensureLoaded();
    QFont f(family());
    f.setPixelSize(pixelSize);
    f.setWeight(drawnWeight(cssWeight));
    return f;
}

} // namespace zumbel
