// How the process's heap behaves, set once at the start of each program.
#pragma once

// Keeps freed memory at the top of the heap instead of returning it to the
// system at once. A transfer frees and allocates several block-sized buffers
// per block; giving them back each time made every next block fault its
// pages in again, which cost several times the cryptography itself.
void SetProcessMemoryPolicy();
