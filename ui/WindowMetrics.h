#pragma once

#include <QRect>
#include <QString>

class QFont;
class QWidget;

// Window layouts are given in twips, 1440 to the inch; they become pixels
// through the screen's logical DPI (15 twips a pixel at 96 DPI).
[[nodiscard]] int twipsToPixels(int twips, qreal logicalDpi);
[[nodiscard]] QRect twipsRect(int left, int top, int width, int height, qreal logicalDpi);
[[nodiscard]] qreal logicalDpiOf(const QWidget* widget);

// The two Japanese fonts the windows ask for. Where they are not installed,
// registerJapaneseFontSubstitutes() maps them to the IPA P fonts, then to any
// installed font that covers Japanese, so their texts still render.
inline const QString kMinchoFamily = QStringLiteral(u"ＭＳ Ｐ明朝");
inline const QString kGothicFamily = QStringLiteral(u"ＭＳ Ｐゴシック");
void registerJapaneseFontSubstitutes();

[[nodiscard]] QFont japaneseFont(const QString& family, qreal pointSize, bool bold, bool italic = false);
