#include "controls/OleColor.h"

#include <array>

namespace app {

namespace {

struct SystemColor {
    quint32 index;
    QPalette::ColorRole role;
};

// The desktop's system colour indices as the nearest palette roles. The first entry for a
// role is the one systemOleColor gives back.
constexpr std::array<SystemColor, 21> systemColors{{
    {5, QPalette::Base},             // window background
    {8, QPalette::Text},             // window text
    {15, QPalette::Button},          // button face
    {18, QPalette::ButtonText},      // button text
    {13, QPalette::Highlight},       // highlight
    {14, QPalette::HighlightedText}, // highlighted text
    {24, QPalette::ToolTipBase},     // tool-tip background
    {23, QPalette::ToolTipText},     // tool-tip text
    {16, QPalette::Mid},             // button shadow
    {17, QPalette::PlaceholderText}, // grey text
    {20, QPalette::Light},           // button highlight
    {21, QPalette::Shadow},          // 3D dark shadow
    {22, QPalette::Midlight},        // 3D light
    {12, QPalette::Dark},            // application workspace
    {1, QPalette::Window},           // desktop
    {4, QPalette::Window},           // menu bar
    {7, QPalette::WindowText},       // menu text
    {0, QPalette::Button},           // scroll bar
    {2, QPalette::Highlight},        // active caption
    {9, QPalette::HighlightedText},  // caption text
    {6, QPalette::WindowText},       // window frame
}};

} // namespace

bool isSystemOleColor(quint32 ole)
{
    return (ole & OleSystemColorFlag) != 0;
}

std::optional<QPalette::ColorRole> systemColorRole(quint32 index)
{
    for (const SystemColor& entry : systemColors) {
        if (entry.index == index) {
            return entry.role;
        }
    }
    return std::nullopt;
}

std::optional<quint32> systemOleColor(QPalette::ColorRole role)
{
    for (const SystemColor& entry : systemColors) {
        if (entry.role == role) {
            return OleSystemColorFlag | entry.index;
        }
    }
    return std::nullopt;
}

QColor oleToColor(quint32 ole, const QPalette& palette)
{
    if (isSystemOleColor(ole)) {
        const std::optional<QPalette::ColorRole> role = systemColorRole(ole & ~OleSystemColorFlag);
        return role ? palette.color(*role) : QColor();
    }
    return QColor(int(ole & 0xFFu), int((ole >> 8) & 0xFFu), int((ole >> 16) & 0xFFu));
}

quint32 colorToOle(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return quint32(rgb.red()) | (quint32(rgb.green()) << 8) | (quint32(rgb.blue()) << 16);
}

} // namespace app
