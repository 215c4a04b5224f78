#pragma once
// Exit codes of the program: the window that ends it and the start that reports them share them.

inline constexpr int ExitNormal = 0;
inline constexpr int ExitNoCatalogue = 1;   // no catalogue was opened (declined or failed)
inline constexpr int ExitNoProgramFolder = 2;  // the program folder could not be prepared
