#include "libs/wxfuncs/openclguard.h"

#include <csetjmp>
#include <csignal>
#include <cstring>

namespace
{
sigjmp_buf jumpBack;
struct sigaction previousSegv;
struct sigaction previousBus;
// Set only on the thread inside the guarded call: the handler may jump back into that thread's
// own stack, never into another's.
thread_local volatile sig_atomic_t guarding = 0;

void Forward(int sig, siginfo_t* info, void* context)
{
    const struct sigaction& previous = sig == SIGBUS ? previousBus : previousSegv;
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction)
    {
        previous.sa_sigaction(sig, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler)
    {
        previous.sa_handler(sig);
        return;
    }
    // Default action: put it back and let the signal arrive again (a real fault re-executes the
    // faulting instruction; a sent signal is pending until this handler returns).
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof(dfl));
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

void Handler(int sig, siginfo_t* info, void* context)
{
    if (guarding)
    {
        guarding = 0;
        siglongjmp(jumpBack, 1);
    }
    Forward(sig, info, context);
}
} // namespace

bool RunUnderCrashGuard(void (*fn)(void*), void* arg)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = &Handler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previousSegv);
    sigaction(SIGBUS, &action, &previousBus);
    bool crashed = false;
    // The signal mask is saved so that the jump out of the handler unblocks the signal again.
    if (sigsetjmp(jumpBack, 1) == 0)
    {
        guarding = 1;
        fn(arg);
        guarding = 0;
    }
    else
        crashed = true;
    sigaction(SIGSEGV, &previousSegv, nullptr);
    sigaction(SIGBUS, &previousBus, nullptr);
    return crashed;
}
