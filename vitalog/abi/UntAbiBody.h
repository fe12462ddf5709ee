#pragma once

// The body figure of the ABI views: a neutral outline of a standing person (width : height =
// 247 : 563) between the four cuff charts of the live view and the results frame, and on the
// results printout.

#include <QImage>
#include <QRect>

constexpr int AbiBodyWidth = 247;
constexpr int AbiBodyHeight = 563;

// The figure at its own size (transparent around the outline), drawn once.
const QImage &AbiBodyPicture();

// Where the figure goes in a panel of Width x Height: the full width and the height that keeps
// the aspect, centred vertically, when the panel is at most as wide as the figure's aspect;
// otherwise the full height and the matching width, centred horizontally.
QRect AbiBodyRect(int Width, int Height);
