// Throughput of the worker pool: calls per second posted from 8 threads to our
// pool and, in the same run, to the system's thread pool
// (TrySubmitThreadpoolCallback), and calls per second through one task
// sequence on our pool. Each figure is the best of a few rounds.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "runtime/tasks/task_sequence.h"
#include "runtime/tasks/task_thread_pool.h"

namespace {

const int kPosters = 8;

std::atomic<long> g_ran{0};
long g_target = 0;
HANDLE g_done = nullptr;

inline void CountOne() {
    if (g_ran.fetch_add(1, std::memory_order_relaxed) + 1 == g_target)
        SetEvent(g_done);
}

// A callback that does nothing but count; lives for the whole program.
class CountingCallback : public ICallbackEx {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    LONG STDMETHODCALLTYPE Invoke(IUnknown*, LONGLONG, IUnknown*, DWORD, DWORD, DWORD, DWORD) override {
        CountOne();
        return 0;
    }
} g_callback;

void CALLBACK SystemCallback(PTP_CALLBACK_INSTANCE, void*) {
    CountOne();
}

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

// Runs `post` on 8 threads, `perPoster` times each, and returns calls per
// second until the last call has run.
template <class Post>
double Measure(int perPoster, Post post) {
    g_ran = 0;
    g_target = long(kPosters) * perPoster;
    ResetEvent(g_done);
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    std::vector<std::thread> posters;
    for (int t = 0; t < kPosters; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < perPoster; ++i)
                while (!post())
                    SwitchToThread();   // refused: let the workers catch up
        });
    for (auto& p : posters)
        p.join();
    if (WaitForSingleObject(g_done, 120000) != WAIT_OBJECT_0) {
        fprintf(stderr, "timed out with %ld of %ld calls run\n", g_ran.load(), g_target);
        exit(1);
    }
    QueryPerformanceCounter(&end);
    return double(g_target) / Seconds(start, end);
}

template <class Post>
double Best(int rounds, int perPoster, Post post) {
    double best = 0;
    for (int r = 0; r < rounds; ++r) {
        double rate = Measure(perPoster, post);
        if (rate > best)
            best = rate;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int perPoster = argc > 1 ? atoi(argv[1]) : 50000;
    const int rounds = argc > 2 ? atoi(argv[2]) : 3;
    g_done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const int cpus = int(info.dwNumberOfProcessors);

    CTaskThreadPool pool(nullptr, cpus, UINT(kPosters) * perPoster);
    pool.Start();
    const double ours = Best(rounds, perPoster, [&] { return pool.Post(nullptr, 0, &g_callback, FALSE); });
    const double system = Best(rounds, perPoster, [] {
        return TrySubmitThreadpoolCallback(&SystemCallback, nullptr, nullptr) != FALSE;
    });
    CTaskSequence* sequence = nullptr;
    AttachNewObject(sequence, new CTaskSequence(&pool, UINT(kPosters) * perPoster));
    const double serial = Best(rounds, perPoster, [&] { return sequence->Post(nullptr, 0, &g_callback, FALSE); });
    sequence->Release();
    pool.Stop();

    printf("processors %d\n", cpus);
    printf("posting_threads %d\n", kPosters);
    printf("calls_per_round %d\n", kPosters * perPoster);
    printf("tarn_pool_calls_per_s %.0f\n", ours);
    printf("system_pool_calls_per_s %.0f\n", system);
    printf("tarn_sequence_calls_per_s %.0f\n", serial);
    CloseHandle(g_done);
    return 0;
}
