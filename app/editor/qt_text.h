#pragma once
// The bridge between Qt's strings and the core's text: QString holds
// UTF-16 units, the core takes them as char16_t. Narrow text becomes a
// QString through the editors' text form of the code page.

#include <QString>
#include <string_view>

#include "wexlor/codepage936.h"
#include "wexlor/narrow_text.h"

namespace wexlor {

inline std::u16string_view Units(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

inline QString FromUnits(std::u16string_view units)
{
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

// Narrow text from a Qt string: characters outside the code page become '?'.
inline NarrowText NarrowFromQString(const QString& text)
{
    const std::u16string_view units = Units(text);
    return WideToNarrow(units.data(), units.size());
}

// The text before the first U+0000: no editor ever holds a zero character,
// as the platform's clipboard on Windows ends a text there.
inline QString BeforeFirstZero(const QString& text)
{
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    return zero < 0 ? text : text.left(zero);
}

}  // namespace wexlor
