// Memory the process freed is not always handed back to the system by the C library.
#pragma once

namespace quelora {

// Returns the free pages of the process heap to the system, where the C library keeps them.
void release_free_heap();

}  // namespace quelora
