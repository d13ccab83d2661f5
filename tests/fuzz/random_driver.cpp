// A stand-in for libFuzzer where clang is not at hand: runs a fuzz entry
// (LLVMFuzzerTestOneInput) over the files and folders named on the command
// line, then over pseudo-random inputs from a fixed seed, so that every run
// feeds the same inputs. Half of those are mutations of the given files, half
// are plain random bytes.
//
//   fuzz_x [-runs=N] [-seed=S] [-max_len=L] [-max_total_time=SECONDS] [FILE|DIR]...
//
// Any other "-name=value" option of libFuzzer is accepted and ignored. Prints
// the number of inputs run; a failing input aborts the program as it would
// under libFuzzer, after its bytes have been written to fuzz-failure-<n>.bin
// in the current folder.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

using Input = std::vector<std::uint8_t>;

const Input *g_current = nullptr;
unsigned long long g_runs = 0;

// Keeps the input that brought the program down, for a replay; with a signal,
// the signal then takes its course.
void saveCurrent(int sig)
{
    static bool saved = false;
    if (g_current && !saved) {
        saved = true;
        char name[64];
        std::snprintf(name, sizeof name, "fuzz-failure-%llu.bin", g_runs);
        if (FILE *f = std::fopen(name, "wb")) {
            std::fwrite(g_current->data(), 1, g_current->size(), f);
            std::fclose(f);
            std::fprintf(stderr, "random_driver: failing input written to %s\n", name);
        }
    }
    if (sig != 0) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
}

} // namespace

// Called by AddressSanitizer before it reports an error (which ends the program
// without a signal).
extern "C" void __asan_on_error()
{
    saveCurrent(0);
}

namespace {

bool readFile(const std::string &path, Input &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void collect(const std::string &path, std::vector<Input> &inputs)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "random_driver: %s not found\n", path.c_str());
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        Input in;
        if (readFile(path, in))
            inputs.push_back(std::move(in));
        return;
    }
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(path.c_str())) {
        while (const dirent *e = ::readdir(dir))
            if (e->d_name[0] != '.')
                names.emplace_back(e->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string &name : names)
        collect(path + "/" + name, inputs);
}

void runOne(const Input &input)
{
    g_current = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    g_current = nullptr;
    ++g_runs;
}

// One mutation of a known input: flips, overwrites, insertions, deletions,
// repeated pieces and pieces of another input.
Input mutate(const std::vector<Input> &pool, std::mt19937_64 &rng, std::size_t maxLen)
{
    Input in = pool[rng() % pool.size()];
    const int steps = 1 + static_cast<int>(rng() % 8);
    for (int s = 0; s < steps; ++s) {
        const std::size_t at = in.empty() ? 0 : rng() % (in.size() + 1);
        switch (rng() % 7) {
        case 0:
            if (at < in.size())
                in[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            break;
        case 1:
            if (at < in.size())
                in[at] = static_cast<std::uint8_t>(rng());
            break;
        case 2: {
            static const std::uint8_t interesting[] = {0x00, 0xFF, 0x7F, 0x80, 0xA5, 0xDF, '[', ']', '=',
                                                       ';', '\r', '\n', 0xFE, 0xEF, 0xBB, 0xBF, '\\'};
            in.insert(in.begin() + static_cast<std::ptrdiff_t>(at), interesting[rng() % sizeof interesting]);
            break;
        }
        case 3:
            if (at < in.size())
                in.erase(in.begin() + static_cast<std::ptrdiff_t>(at),
                         in.begin() + static_cast<std::ptrdiff_t>(std::min(in.size(), at + 1 + rng() % 16)));
            break;
        case 4:
            if (at < in.size()) {
                const std::size_t len = std::min(in.size() - at, static_cast<std::size_t>(1 + rng() % 32));
                const Input piece(in.begin() + static_cast<std::ptrdiff_t>(at),
                                  in.begin() + static_cast<std::ptrdiff_t>(at + len));
                in.insert(in.begin() + static_cast<std::ptrdiff_t>(rng() % (in.size() + 1)), piece.begin(),
                          piece.end());
            }
            break;
        case 5: {
            const Input &other = pool[rng() % pool.size()];
            if (!other.empty()) {
                const std::size_t from = rng() % other.size();
                const std::size_t len = std::min(other.size() - from, static_cast<std::size_t>(1 + rng() % 64));
                in.insert(in.begin() + static_cast<std::ptrdiff_t>(at), other.begin() + static_cast<std::ptrdiff_t>(from),
                          other.begin() + static_cast<std::ptrdiff_t>(from + len));
            }
            break;
        }
        default:
            in.resize(at);
            break;
        }
    }
    if (in.size() > maxLen)
        in.resize(maxLen);
    return in;
}

Input randomBytes(std::mt19937_64 &rng, std::size_t maxLen)
{
    Input in(rng() % (maxLen + 1));
    for (auto &b : in)
        b = static_cast<std::uint8_t>(rng());
    return in;
}

bool option(const char *arg, const char *name, unsigned long long *value)
{
    const std::size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    *value = std::strtoull(arg + n + 1, nullptr, 10);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);

    // Without -runs, a time limit alone bounds the run.
    unsigned long long runs = 0, seed = 1, maxLen = 4096, maxSeconds = 0;
    bool runsGiven = false;
    std::vector<Input> pool;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (option(arg, "-runs", &runs)) {
            runsGiven = true;
            continue;
        }
        if (option(arg, "-seed", &seed) || option(arg, "-max_len", &maxLen) ||
            option(arg, "-max_total_time", &maxSeconds) || arg[0] == '-')
            continue;
        collect(arg, pool);
    }
    if (!runsGiven)
        runs = maxSeconds > 0 ? ~0ull : 1000;

    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(sig, saveCurrent);

    const auto start = std::chrono::steady_clock::now();
    for (const Input &in : pool)
        runOne(in);
    const unsigned long long given = g_runs;

    std::mt19937_64 rng(seed);
    for (unsigned long long n = 0; n < runs; ++n) {
        if (maxSeconds > 0 && (n & 63) == 0 &&
            std::chrono::steady_clock::now() - start >= std::chrono::seconds(maxSeconds))
            break;
        const Input in = !pool.empty() && (rng() & 1) ? mutate(pool, rng, maxLen) : randomBytes(rng, maxLen);
        runOne(in);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("random_driver: %llu inputs (%llu given, %llu generated, seed %llu) in %.1f s\n", g_runs, given,
                g_runs - given, seed, seconds);
    return 0;
}
