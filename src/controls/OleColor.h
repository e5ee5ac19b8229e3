#pragma once

// The 32-bit colour values of the window definitions: 0x00BBGGRR for an explicit colour,
// 0x80000000 plus an index for a system colour, which follows the widget's palette.

#include <QColor>
#include <QPalette>
#include <QtGlobal>

#include <optional>

namespace app {

inline constexpr quint32 OleSystemColorFlag = 0x80000000u;
inline constexpr quint32 OleWindowBackground = 0x80000005u; // system index 5
inline constexpr quint32 OleWindowText = 0x80000008u;       // system index 8

bool isSystemOleColor(quint32 ole);

// The palette role that stands in for a system colour index; none for an unknown index.
std::optional<QPalette::ColorRole> systemColorRole(quint32 index);
// The system colour value whose role is the given one; none when no index maps to it.
std::optional<quint32> systemOleColor(QPalette::ColorRole role);

// Resolves a colour value; system colours are taken from the palette. An unknown system
// index gives an invalid QColor.
QColor oleToColor(quint32 ole, const QPalette& palette);
// An explicit colour value 0x00BBGGRR (alpha is dropped).
quint32 colorToOle(const QColor& color);

} // namespace app
