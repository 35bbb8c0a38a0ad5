#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

// The three skins of Zentor's windows, as style sheets. Index 0 "1 - Silver", 1 "2 - iTunes",
// 2 "3 - Cream"; an index out of range is the last skin.
namespace ZentorSkins {

inline constexpr int kCount = 3;
QStringList Names();
int Clamp(int index);
// The face colour of the skin: tool buttons and status bar panels take it.
QColor FaceColour(int index);
// The style sheet of a skinned main window and its children.
QString StyleSheet(int index);

} // namespace ZentorSkins
