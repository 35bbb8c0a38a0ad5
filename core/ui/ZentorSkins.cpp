/*
 * Keeps a fixed table of three colour sets and turns the one picked by index into a menu name, a
 * face colour or a whole Qt style sheet. Every lookup by index passes through Clamp first, so an
 * index outside 0..kCount-1 falls back to the last entry instead of reading past the table.
 */
#include "ZentorSkins.h"

namespace ZentorSkins {

namespace {

// One row per skin; each colour is a "#rrggbb" text that both QColor and the style sheet parse.
struct TSkin
{
    const char* Name;
    const char* Face;   // tool buttons, status bar, menu bar
    const char* Window; // background
    const char* Text;
    const char* Frame;  // group box frames and captions
    const char* Accent; // hover and selection
};

// The position in this array is the skin index: Names lists the rows in this order, and the
// Options menu uses that list position as the index it passes to SelectSkin.
const TSkin kSkins[kCount] = {
    {"1 - Silver", "#c9ced6", "#e4e7ec", "#1d232b", "#7d8794", "#9fb4cc"},
    {"2 - iTunes", "#c8d3dc", "#e3e9ee", "#202a33", "#6f8394", "#7fa7c9"},
    {"3 - Cream", "#efe4c8", "#f8f2e2", "#3b2f1e", "#b39b6b", "#d9bf86"},
};

} // namespace

QStringList Names()
{
    QStringList names;
    for (const TSkin& s : kSkins)
        names.append(QString::fromLatin1(s.Name));
    return names;
}

int Clamp(int index)
{
    // Out-of-range indexes go to the last skin, not the first: Clamp(-1) and Clamp(3) both give 2,
    // while Clamp(1) gives 1.
    return index < 0 || index >= kCount ? kCount - 1 : index;
}

QColor FaceColour(int index)
{
    return QColor(QString::fromLatin1(kSkins[Clamp(index)].Face));
}

QString StyleSheet(int index)
{
    // The five-argument arg fills Face into %1, Window into %2, Text into %3, Frame into %4 and
    // Accent into %5 in one pass, so a marker may appear many times in the sheet.
    const TSkin& s = kSkins[Clamp(index)];
    // The now-playing value fields keep their own dark style; everything else takes the skin.
    return QStringLiteral("QMainWindow, QDialog { background: %2; color: %3; }"
                          "QMenuBar, QToolBar, QStatusBar { background: %1; color: %3; }"
                          "QToolBar { border-bottom: 1px solid %4; spacing: 4px; }"
                          "QToolButton { background: %1; color: %3; border: 1px solid %4; border-radius: "
                          "4px; padding: 3px 6px; }"
                          "QToolButton:hover { background: %5; }"
                          "QStatusBar QLabel { background: %1; color: %3; border: 1px solid %4; "
                          "border-radius: 2px; padding: 1px 4px; }"
                          "QGroupBox { color: %3; border: 1px solid %4; border-radius: 5px; margin-top: 8px; "
                          "font-weight: bold; }"
                          "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }"
                          "QPlainTextEdit { background: white; color: %3; border: 1px solid %4; }"
                          "QMenu { background: %2; color: %3; } QMenu::item:selected { background: %5; }")
        .arg(QString::fromLatin1(s.Face), QString::fromLatin1(s.Window), QString::fromLatin1(s.Text),
             QString::fromLatin1(s.Frame), QString::fromLatin1(s.Accent));
}

} // namespace ZentorSkins
