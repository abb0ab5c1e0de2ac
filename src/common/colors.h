#pragma once

#include <QtGlobal>

// Colours the windows share, 32-bit $00BBGGRR as the program and its files
// keep them; ToQColor turns one into a QColor only when it is painted.
inline constexpr quint32 clSilver = 0xC0C0C0;
inline constexpr quint32 clLime = 0x00FF00;
inline constexpr quint32 clRed = 0x0000FF;
inline constexpr quint32 clWhite = 0xFFFFFF;
