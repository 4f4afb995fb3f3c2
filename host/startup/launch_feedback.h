// The desktop's launch feedback (the busy cursor, the launching entry in a
// dock) for a start that shows no window of its own.
#pragma once

// A launcher that follows X11 startup notification gives the program the
// sequence's id in DESKTOP_STARTUP_ID and shows its feedback until the
// program's first window ends the sequence. A start that hands its share over
// to the running instance and exits ends it here instead, so the feedback does
// not wait out the desktop's time-out on every "Open with". Nothing happens
// without the variable or without an X server.
void EndLaunchFeedback();
