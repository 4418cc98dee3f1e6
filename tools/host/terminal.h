// What qvexport learns of the terminal its progress bar is drawn on: whether a standard stream
// is a terminal or a regular file, and how many columns the terminal has now (it may be
// resized while the run goes on).
#pragma once

namespace qv::terminal {

bool IsTerminal(int fd);
bool IsRegularFile(int fd);

// The width of the terminal on fd; where the system cannot tell, $COLUMNS, else 80.
int Columns(int fd);

}  // namespace qv::terminal
