#pragma once

#include <array>

// Where the window's controls stand: the one description of the layout. The window builds
// itself from it, and the tests read it too, the end-to-end scripts' controls.sh as text:
// so each figure stays a plain literal, one a line, in the form
// "inline constexpr int Name = 0;" or "inline constexpr TwipsRect Name {0, 0, 0, 0};".
namespace Layout {

// A place in twips (left, top, width, height), relative to its container's client area.
struct TwipsRect
{
    int left, top, width, height;
};

// The client area below the menu bar.
inline constexpr int ClientWidth = 3750;
inline constexpr int ClientHeight = 3075;

// The toolbar and its swatch (ToolPicture, inside Toolbar1).
inline constexpr TwipsRect Toolbar1Rect {0, 0, 3750, 360};
inline constexpr TwipsRect ToolPictureRect {3200, 40, 495, 255};
// Toolbar1's buttons and the gaps before them, in pixels: a gap, two buttons, a gap, one
// button, a gap.
inline constexpr int ToolButtonWidth = 23;
inline constexpr int ToolButtonHeight = 22;
inline constexpr int ToolbarGapWidth = 8;

// The history strip: picRecord(1) in Toolbar2, each next one RecordPitch further right.
inline constexpr TwipsRect Toolbar2Rect {0, 360, 3750, 420};
inline constexpr TwipsRect FirstRecordRect {120, 70, 255, 255};
inline constexpr int RecordPitch = 360;

// The groove under the history strip: Line4 above, Line3 below, each one pixel high.
inline constexpr int Line4Top = 780;
inline constexpr int Line3Top = 800;

// The three colour bands (Picture1 to Picture3), and inside each, within its sunken border,
// its letter (Label1 to Label3) and its scroll bar.
inline constexpr TwipsRect Band1Rect {240, 960, 3255, 460};
inline constexpr TwipsRect Band2Rect {240, 1560, 3255, 460};
inline constexpr TwipsRect Band3Rect {240, 2160, 3255, 460};
inline constexpr std::array<TwipsRect, 3> BandRects {Band1Rect, Band2Rect, Band3Rect};
inline constexpr TwipsRect LetterRect {80, 80, 255, 255};
inline constexpr TwipsRect ScrollRect {360, 80, 2775, 255};

// The status bar and its two panels' widths.
inline constexpr TwipsRect SBarRect {0, 2775, 3750, 300};
inline constexpr int Panel1Width = 2400;
inline constexpr int Panel2Width = 1440;

} // namespace Layout
