// Thread creation, mutex set-up, the processor count and thread priority.
#pragma once

#include <pthread.h>

#include <cstdint>

// Starts a detached thread of system-wide contention scope running
// function(argument); returns its id, 0 when no thread was made.
pthread_t x_thread_create(void *(*function)(void *), void *argument);
// Initialises a mutex, recursive when the flag is set.
void x_thread_init_mutex(pthread_mutex_t *mutex, bool recursive);
// The number of processors, asked of the system once; at least 1.
int x_cpu_count();

extern "C" {
// Adds delta to the calling thread's scheduling priority, keeping its policy.
void LVSetThreadPriority(int32_t delta);
}
