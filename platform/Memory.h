// How the C library's heap grows, set once at the program's start.
#pragma once

// The main heap grows by a few megabytes at a time, and each thread's heap
// starts with as much room; blocks of a megabyte and more get mappings of
// their own, given back to the system when freed.
//
// Loading a large engine database makes hundreds of thousands of small
// strings on several threads, each thread in a heap of its own, and a few
// large passing blocks. By default a heap grows a little at a time, each
// step a change to the address space that holds up the other threads' page
// faults; and once the first large block is freed, the C library keeps later
// ones in the heap, where what they leave behind stays in memory.
//
// Where the heap is not the C library's own (the sanitizers), it does
// nothing.
void PrepareHeap();
