// SPDX-License-Identifier: MIT
#include "GuiThreadSampler.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMap>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <dlfcn.h>
#include <execinfo.h>
#include <ucontext.h>

namespace {

std::atomic<quintptr> s_sample { 0 };
// The sampled thread's stack, innermost first, for a sample that falls in
// code that serves every other (memory, copies).
const int maxFrames = 32;
void *s_frames[maxFrames];
std::atomic<int> s_frameCount { 0 };

int sampleSignal()
{
    // glibc keeps the first real-time signals for itself; SIGRTMIN skips them.
    return SIGRTMIN + 3;
}

void recordProgramCounter(int, siginfo_t *, void *context)
{
    // Its frames: this handler's, the signal's, the interrupted code's and
    // its callers'. The unwinder was loaded beforehand (see prepare()).
    s_frameCount.store(backtrace(s_frames, maxFrames));
    const auto *state = static_cast<const ucontext_t *>(context);
#if defined(__x86_64__)
    s_sample.store(quintptr(state->uc_mcontext.gregs[REG_RIP]));
#elif defined(__aarch64__)
    s_sample.store(quintptr(state->uc_mcontext.pc));
#else
    Q_UNUSED(state);
    s_sample.store(1);
#endif
}

// Ordered from the most telling; the C libraries' own code (memory, copies)
// runs for every other and names none of them, and so does the tool's own,
// where a sanitizer's allocator lives.
enum Place {
    Scripts,
    WebKit,
    Inflating,
    Encoding,
    Drawing,
    Elsewhere,
    CLibraries,
};
Place placeOf(quintptr address, QString *library)
{
    Dl_info info;
    if (!dladdr(reinterpret_cast<void *>(address), &info) || !info.dli_fname)
        return Scripts;
    *library = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
    Dl_info tool;
    if (dladdr(reinterpret_cast<void *>(&placeOf), &tool) && tool.dli_fbase == info.dli_fbase)
        return CLibraries;
    if (library->startsWith(QLatin1String("libQt5WebKit")))
        return WebKit;
    if (library->startsWith(QLatin1String("libz.")))
        return Inflating;
    if (library->startsWith(QLatin1String("libpng")) || library->startsWith(QLatin1String("libdeflate"))
        || library->startsWith(QLatin1String("libjpeg")))
        return Encoding;
    if (library->startsWith(QLatin1String("libQt5Gui")) || library->startsWith(QLatin1String("libfreetype"))
        || library->startsWith(QLatin1String("libharfbuzz")) || library->startsWith(QLatin1String("libfontconfig")))
        return Drawing;
    if (library->startsWith(QLatin1String("libc.")) || library->startsWith(QLatin1String("libstdc++"))
        || library->startsWith(QLatin1String("libm.")) || library->startsWith(QLatin1String("ld-linux")))
        return CLibraries;
    return Elsewhere;
}

} // namespace

namespace GuiThreadSampler {

void prepare()
{
    // The first backtrace() loads the unwinder, which a signal handler must not.
    void *frames[1];
    backtrace(frames, 1);
    struct sigaction action = {};
    action.sa_sigaction = recordProgramCounter;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(sampleSignal(), &action, nullptr);
}

QString whatHolds(pthread_t thread, bool writing)
{
    QMap<int, int> counts;
    QString elsewhere;
    for (int sample = 0; sample < 16; ++sample) {
        s_sample.store(0);
        if (pthread_kill(thread, sampleSignal()) != 0)
            break;
        for (int wait = 0; wait < 20 && !s_sample.load(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const quintptr address = s_sample.load();
        if (address) {
            QString library;
            Place place = placeOf(address, &library);
            // Memory and copies are done for someone: the first caller that
            // is not such code names what runs.
            for (int frame = 0; place == CLibraries && frame < s_frameCount.load(); ++frame) {
                QString caller;
                const Place callerPlace = placeOf(quintptr(s_frames[frame]), &caller);
                if (callerPlace != CLibraries && callerPlace != Scripts) {
                    place = callerPlace;
                    library = caller;
                }
            }
            ++counts[place];
            if (place == Elsewhere || (place == CLibraries && elsewhere.isEmpty()))
                elsewhere = library;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    int most = 0;
    int place = CLibraries;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.key() != CLibraries && it.value() > most) {
            most = it.value();
            place = it.key();
        }
    }
    switch (place) {
    case Scripts:
        return QStringLiteral("its scripts never stop running");
    case WebKit:
        return writing ? QStringLiteral("QtWebKit was still painting the page")
                       : QStringLiteral("QtWebKit was still parsing or laying out the page");
    case Inflating:
        return QStringLiteral("a compressed reply was still being inflated");
    case Encoding:
        return QStringLiteral("the picture was still being encoded");
    case Drawing:
        return QStringLiteral("Qt was still drawing or measuring text and pictures");
    }
    return elsewhere.isEmpty() ? QStringLiteral("the page held the tool's GUI thread")
                               : QStringLiteral("the page held the tool's GUI thread (in %1)").arg(elsewhere);
}

} // namespace GuiThreadSampler
