#pragma once

// Where a running clock is found on the session bus.
inline constexpr char kBusService[] = "io.github.zepatone.Clock";
inline constexpr char kBusPath[] = "/io/github/zepatone/Clock";
inline constexpr char kBusInterface[] = "io.github.zepatone.Clock";
