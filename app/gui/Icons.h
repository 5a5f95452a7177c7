#pragma once
#include <QIcon>
#include <QPixmap>

namespace kestrel {

// The tool-bar images by index: 0 start, 1 stop, 2 CSV, 3 select all,
// 4 select none, 5 check list, 6 help; each in 16 and 32 pixels.
inline constexpr int ToolImageCount = 7;
QIcon ToolImage(int imageIndex);

// The 128 x 128 program icon.
QPixmap ProgramIconPixmap();

} // namespace kestrel
