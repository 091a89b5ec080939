/*
 * Turns twip layouts into pixel geometry and prepares fonts for Japanese text. Registering the
 * substitutes queries the font database, so a QGuiApplication must exist first.
 */
#include "ui/WindowMetrics.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <QWidget>

#include <cmath>

int twipsToPixels(int twips, qreal logicalDpi)
{
    // Rounds to the nearest pixel: at 96 DPI, 100 twips give 6.67, hence 7.
    return static_cast<int>(std::lround(twips * logicalDpi / 1440.0));
}

QRect twipsRect(int left, int top, int width, int height, qreal logicalDpi)
{
    // Position and size are rounded separately: at 96 DPI, left 20 and width 20 each give 1,
    // ending at 2, though 40 twips alone give 3.
    return {twipsToPixels(left, logicalDpi), twipsToPixels(top, logicalDpi),
            twipsToPixels(width, logicalDpi), twipsToPixels(height, logicalDpi)};
}

qreal logicalDpiOf(const QWidget* widget)
{
    // The vertical DPI serves both axes.
    return widget->logicalDpiY();
}

void registerJapaneseFontSubstitutes()
{
    // Asking every installed font whether it covers Japanese is slow, so it
    // is done only when none of the preferred fonts is there.
    const auto substitutes = [](const QStringList& preferred) {
        QStringList found;
        for (const QString& family : preferred)
            if (QFontDatabase::hasFamily(family))
                found << family;
        // Installed preferred fonts keep their listed order, which Qt follows when substituting.
        if (found.isEmpty())
            found = QFontDatabase::families(QFontDatabase::Japanese);
        return found;
    };
    QFont::insertSubstitutions(kMinchoFamily,
        substitutes({QStringLiteral("IPAPMincho"), QStringLiteral(u"IPA P明朝"), QStringLiteral("IPAMincho")}));
    QFont::insertSubstitutions(kGothicFamily,
        substitutes({QStringLiteral("IPAPGothic"), QStringLiteral(u"IPA Pゴシック"), QStringLiteral("IPAGothic")}));
}

QFont japaneseFont(const QString& family, qreal pointSize, bool bold, bool italic)
{
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}
