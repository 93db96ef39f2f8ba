// SPDX-License-Identifier: MIT
#ifndef GUITHREADSAMPLER_H
#define GUITHREADSAMPLER_H

#include <QtCore/QString>

#include <pthread.h>

// Tells, from another thread, what keeps a thread busy: it samples where the
// thread is running a few times and names the code most samples fell in
// (script compiled to machine code lies in no library).
namespace GuiThreadSampler {

// Call once on the thread to be sampled, before whatHolds().
void prepare();

// "its scripts never stop running", "QtWebKit was still parsing or laying
// out the page", ...; `writing` when the thread was writing the picture.
QString whatHolds(pthread_t thread, bool writing);

} // namespace GuiThreadSampler

#endif // GUITHREADSAMPLER_H
