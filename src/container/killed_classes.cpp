#include "container/killed_classes.h"

#include <objbase.h>

#include <cwchar>
#include <iterator>
#include <utility>

#include "common/holders.h"

namespace rv {

namespace {

constexpr DWORD kCompatKillBit = 0x400;
constexpr wchar_t kCompatibilityFlags[] = L"Compatibility Flags";
// The keys that hold the flags, one subkey per class named by its GUID.
constexpr const wchar_t* kCompatibilityKeys[] = {
    L"SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility",
    L"SOFTWARE\\Microsoft\\Office\\Common\\COM Compatibility",
};
constexpr std::size_t kPlaces = std::size(kCompatibilityKeys);
// The topmost key a watch may start from: every machine has it.
constexpr std::size_t kSoftwareKeyLength = 8;  // "SOFTWARE"
// Room for the longest key above, a backslash and a GUID in braces.
constexpr std::size_t kKeyNameSize = 128;
// Answers kept; when all are taken, the oldest answer gives way.
constexpr std::size_t kKeptAnswers = 32;

// What one of the keys says of a class.
enum class Flag { Clear, Killed, Unknown };

Flag FlagOf(HKEY key, const wchar_t* subKey) {
    DWORD flags = 0, size = sizeof flags;
    switch (RegGetValueW(key, subKey, kCompatibilityFlags, RRF_RT_REG_DWORD, nullptr, &flags, &size)) {
        case ERROR_SUCCESS: return (flags & kCompatKillBit) ? Flag::Killed : Flag::Clear;
        case ERROR_FILE_NOT_FOUND:    // no key for the class, or no flags in it
        case ERROR_UNSUPPORTED_TYPE:  // flags that are no number
            return Flag::Clear;
        default: return Flag::Unknown;  // unreadable just now: not killed, and not kept
    }
}

// The answer of both keys: killed when either says so; known (worth keeping)
// when killed or when both could be read.
struct Verdict {
    bool killed = false;
    bool known = true;
    void Add(Flag flag) {
        killed = killed || flag == Flag::Killed;
        known = known && flag != Flag::Unknown;
    }
    bool Keepable() const { return killed || known; }
};

struct Answer {
    CLSID clsid;
    bool killed;
};

// Each of the keys is watched from the nearest key that exists on the way to
// it (the key itself once it exists), with everything below it, and from
// that key's parent for subkeys made or removed, which tells of the watched
// key's own removal (Wine does not signal a watched key that is deleted).
constexpr std::size_t kWatchesPerPlace = 2;
constexpr std::size_t kMaxWatches = kPlaces * kWatchesPerPlace;

// The watches and the answers given since they began; nothing is watched
// while `watches` is 0. Each watch has an event of its own: setting up a
// watch resets the event it is given, and a watch that has fired is spent,
// so an event shared by several would lose a change made while the later
// ones are set up.
struct KilledClassCache {
    SRWLOCK lock = SRWLOCK_INIT;
    std::size_t watches = 0;
    // When the watches were last found unfired (or began), in GetTickCount64's time.
    ULONGLONG checkedAt = 0;
    HKEY watchedKeys[kMaxWatches] = {};
    HANDLE changed[kMaxWatches] = {};
    // Each place's key while it exists (one of the watched keys), else null.
    HKEY placeKeys[kPlaces] = {};
    Answer answers[kKeptAnswers] = {};
    std::size_t kept = 0;
    std::size_t next = 0;  // where the next answer goes once all are taken
};

constinit KilledClassCache g_cache;

// Watches `key`, which the cache owns from now on.
bool Watch(KilledClassCache& cache, HKEY key, BOOL subtree, DWORD filter) {
    const std::size_t n = cache.watches++;
    cache.watchedKeys[n] = key;
    cache.changed[n] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!cache.changed[n]) return false;
    HANDLE const changed = cache.changed[n];
    // Independent of this thread: the host may end it while the watch goes on.
    LSTATUS status = RegNotifyChangeKeyValue(key, subtree, filter | REG_NOTIFY_THREAD_AGNOSTIC, changed, TRUE);
    // Systems before Windows 8 know no such flag; there the end of the thread
    // signals the event, which only drops what is kept.
    if (status == ERROR_INVALID_PARAMETER) status = RegNotifyChangeKeyValue(key, subtree, filter, changed, TRUE);
    return status == ERROR_SUCCESS;
}

HKEY OpenMachineKey(const wchar_t* name) {
    HKEY key = nullptr;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, name, 0, KEY_READ, &key) == ERROR_SUCCESS ? key : nullptr;
}

// Cuts the last component off the key name; false when it has only one.
bool ToParent(wchar_t* name) {
    wchar_t* const cut = std::wcsrchr(name, L'\\');
    if (!cut) return false;
    *cut = L'\0';
    return true;
}

bool WatchPlace(KilledClassCache& cache, std::size_t place) {
    wchar_t name[kKeyNameSize] = {};
    if (std::wcslen(kCompatibilityKeys[place]) >= std::size(name)) return false;
    std::wcscpy(name, kCompatibilityKeys[place]);
    bool exists = true;
    HKEY nearest = nullptr;
    while (!(nearest = OpenMachineKey(name))) {
        if (std::wcslen(name) <= kSoftwareKeyLength || !ToParent(name)) return false;
        exists = false;
    }
    if (exists) cache.placeKeys[place] = nearest;
    if (!Watch(cache, nearest, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET)) return false;
    if (!ToParent(name)) return true;
    HKEY parent = OpenMachineKey(name);
    return parent && Watch(cache, parent, FALSE, REG_NOTIFY_CHANGE_NAME);
}

void Disarm(KilledClassCache& cache) {
    for (std::size_t n = 0; n < cache.watches; ++n) {
        if (cache.watchedKeys[n]) RegCloseKey(std::exchange(cache.watchedKeys[n], nullptr));
        if (cache.changed[n]) CloseHandle(std::exchange(cache.changed[n], nullptr));
    }
    cache.watches = 0;
    for (HKEY& key : cache.placeKeys) key = nullptr;
    cache.kept = cache.next = 0;
}

// Starts the watches before anything is read, so that every change after a
// read signals; false (and nothing watched) when they cannot be set up.
bool Arm(KilledClassCache& cache) {
    for (std::size_t place = 0; place < kPlaces; ++place) {
        if (!WatchPlace(cache, place)) {
            Disarm(cache);
            return false;
        }
    }
    return true;
}

// True while the watches hold and nothing changed since they began, as far
// as asked within the last kKilledClassRecheckMs; else starts them afresh.
bool Watching(KilledClassCache& cache) {
    const ULONGLONG now = GetTickCount64();
    if (cache.watches && now - cache.checkedAt < kKilledClassRecheckMs) return true;
    if (cache.watches && WaitForMultipleObjects(DWORD(cache.watches), cache.changed, FALSE, 0) == WAIT_TIMEOUT) {
        cache.checkedAt = now;
        return true;
    }
    Disarm(cache);
    if (!Arm(cache)) return false;
    cache.checkedAt = now;
    return true;
}

const Answer* KeptAnswer(const KilledClassCache& cache, REFCLSID clsid) {
    for (std::size_t i = 0; i < cache.kept; ++i)
        if (IsEqualCLSID(cache.answers[i].clsid, clsid)) return &cache.answers[i];
    return nullptr;
}

void Keep(KilledClassCache& cache, REFCLSID clsid, bool killed) {
    std::size_t slot = cache.kept;
    if (slot < kKeptAnswers) {
        ++cache.kept;
    } else {
        slot = cache.next;
        cache.next = (cache.next + 1) % kKeptAnswers;
    }
    cache.answers[slot] = {clsid, killed};
}

// Asks the keys themselves, through the local machine's hive as mapped now.
Verdict ReadUnwatched(const wchar_t* guid) {
    Verdict verdict;
    for (const wchar_t* place : kCompatibilityKeys) {
        wchar_t name[kKeyNameSize] = {};
        if (std::wcslen(place) + 1 + std::wcslen(guid) >= std::size(name)) continue;
        std::wcscpy(name, place);
        std::wcscat(name, L"\\");
        std::wcscat(name, guid);
        verdict.Add(FlagOf(HKEY_LOCAL_MACHINE, name));
    }
    return verdict;
}

// Asks the watched keys; a key that does not exist holds no flag.
Verdict ReadWatched(const KilledClassCache& cache, const wchar_t* guid) {
    Verdict verdict;
    for (HKEY place : cache.placeKeys)
        if (place) verdict.Add(FlagOf(place, guid));
    return verdict;
}

}  // namespace

bool IsClassKilled(REFCLSID clsid) {
    wchar_t guid[40] = {};
    if (!StringFromGUID2(clsid, guid, int(std::size(guid)))) return false;
    ExclusiveSrwLock lock(g_cache.lock);
    if (!Watching(g_cache)) return ReadUnwatched(guid).killed;
    if (const Answer* kept = KeptAnswer(g_cache, clsid)) return kept->killed;
    const Verdict verdict = ReadWatched(g_cache, guid);
    if (verdict.Keepable()) Keep(g_cache, clsid, verdict.killed);
    return verdict.killed;
}

bool IsFileClassKilled(const wchar_t* fileName) {
    CLSID clsid = CLSID_NULL;
    return fileName && SUCCEEDED(GetClassFile(fileName, &clsid)) && IsClassKilled(clsid);
}

void ForgetKilledClasses() {
    ExclusiveSrwLock lock(g_cache.lock);
    Disarm(g_cache);
}

}  // namespace rv
