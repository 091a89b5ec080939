#pragma once

class QIcon;

// The program's own icon, 32 and 16 pixels square in 16 colours.
[[nodiscard]] QIcon programIcon();
