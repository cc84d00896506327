// The fixed colours of the daily care log's choices and alerts.
#pragma once

#include <QColor>

namespace zumbel::daily_log_palette {

inline QColor green()
{
    return QColor(0x9D, 0xC4, 0x9C);
}
inline QColor amber()
{
    return QColor(0xF5, 0xC4, 0x30);
}
inline QColor red()
{
    return QColor(0xE7, 0x9A, 0x9A);
}
inline QColor redGround()
{
    return QColor(0xFF, 0xEB, 0xEB);
}
inline QColor amberGround()
{
    return QColor(0xFF, 0xF3, 0xC4);
}

// A label in color on a light tint of it: deepened on a light page so that
// it reads; as it is on a dark one.
inline QColor labelOnTint(const QColor &color, const QColor &page)
{
    return page.lightness() < 128 ? color : color.darker(150);
}

} // namespace zumbel::daily_log_palette
