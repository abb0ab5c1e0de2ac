#pragma once

// The program's version, single precision as it is shown and compared.
inline constexpr float ProgramVersion = 2.2f;
