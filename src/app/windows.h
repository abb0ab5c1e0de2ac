#pragma once

// Creates the program's windows once, in their fixed order, each reached
// through its global pointer; the start window is the main window.
void CreateAllWindows();
// Destroys them all (the connection dialog closes the link on the way).
void DestroyAllWindows();
